Hardcopyinfo Begin
	Name	= "PPM 24 bit"
	Comments	= "A binary portable pixmap: kestrum.ppm in the working directory"
	DotsPerInchAcross	= 72
	DotsPerInchDown	= 72
	MaximumDotsAcross	= 32767
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_ppm"
	OutputProgram	= "hc_numfile kestrum.ppm"
Hardcopyinfo End
