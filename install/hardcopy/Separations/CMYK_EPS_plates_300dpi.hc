Hardcopyinfo Begin
	Name	= "CMYK EPS plates 300 dpi"
	Comments	= "Four encapsulated PostScript separations cyan.ps, magenta.ps, yellow.ps and black.ps in the working directory"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 32767
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_epssep -d 300 -o ."
	OutputProgram	= "NONE"
Hardcopyinfo End
