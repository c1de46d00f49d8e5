Hardcopyinfo Begin
	Name	= "ESC colour ink-jet 360 dpi, compressed"
	Comments	= "Colour ink-jet taking ESC ( sequences, four one-bit planes a line, run-length compressed planes: inkjet.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 360
	DotsPerInchDown	= 360
	MaximumDotsAcross	= 2880
	MaximumDotsDown	= 3960
	FilterProgram	= "hc_escprint3"
	OutputProgram	= "hc_numfile inkjet.prn"
Hardcopyinfo End
