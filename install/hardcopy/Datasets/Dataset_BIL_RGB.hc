Hardcopyinfo Begin
	Name	= "Dataset RGB"
	Comments	= "A three-band 8-bit dataset kestrum_print with its header kestrum_print.kss in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 100000
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_todataset kestrum_print"
	OutputProgram	= "NONE"
Hardcopyinfo End
