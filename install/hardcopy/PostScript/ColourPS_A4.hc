Hardcopyinfo Begin
	Name	= "Colour PostScript A4"
	Comments	= "RGB encapsulated PostScript centred on an A4 page, 0.72 points a dot: kestrum.eps in the working directory"
	DotsPerInchAcross	= 100
	DotsPerInchDown	= 100
	MaximumDotsAcross	= 800
	MaximumDotsDown	= 1000
	FilterProgram	= "hc_colorps -s A4"
	OutputProgram	= "hc_numfile kestrum.eps"
Hardcopyinfo End
