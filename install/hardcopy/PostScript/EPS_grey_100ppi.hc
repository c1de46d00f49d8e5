Hardcopyinfo Begin
	Name	= "EPS grey 100 ppi"
	Comments	= "Grey encapsulated PostScript at 100 pixels per inch with quarter-inch margins on a letter page: kestrum.eps in the working directory"
	DotsPerInchAcross	= 100
	DotsPerInchDown	= 100
	MaximumDotsAcross	= 800
	MaximumDotsDown	= 1050
	FilterProgram	= "hc_eps 100 0.25 0.25"
	OutputProgram	= "hc_numfile kestrum.eps"
Hardcopyinfo End
