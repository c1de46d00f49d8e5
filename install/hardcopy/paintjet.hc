Hardcopyinfo Begin
	Name	= "HP PaintJet 180 dpi"
	Comments	= "PCL colour printer of the PaintJet kind, three dithered RGB planes a line: paintjet.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 180
	DotsPerInchDown	= 180
	MaximumDotsAcross	= 1440
	MaximumDotsDown	= 1980
	FilterProgram	= "hc_pcldither -d 180"
	OutputProgram	= "hc_numfile paintjet.prn"
Hardcopyinfo End
