Hardcopyinfo Begin
	Name	= "CGM RGB cell array 300 dpi"
	Comments	= "A binary Computer Graphics Metafile of one RGB cell array: kestrum.cgm in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 32766
	MaximumDotsDown	= 32766
	FilterProgram	= "hc_print3 300"
	OutputProgram	= "hc_numfile kestrum.cgm"
Hardcopyinfo End
