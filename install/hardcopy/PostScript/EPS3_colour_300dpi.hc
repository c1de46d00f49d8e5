Hardcopyinfo Begin
	Name	= "EPS level 3 colour 300 dpi"
	Comments	= "RGB encapsulated PostScript with run-length encoded data for a 300 dpi printer: kestrum.eps in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3100
	FilterProgram	= "hc_eps3 -d 300 2400 3100"
	OutputProgram	= "hc_numfile kestrum.eps"
Hardcopyinfo End
