Hardcopyinfo Begin
	Name	= "CMYK planes"
	Comments	= "Cyan, magenta, yellow and black planes kestrum_cmyk.cdat, .mdat, .ydat, .kdat with their description kestrum_cmyk.cmyk in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 32768
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_cmyksep2 kestrum_cmyk"
	OutputProgram	= "NONE"
Hardcopyinfo End
