Hardcopyinfo Begin
	Name	= "Roll plotter 36 in, 300 dpi"
	Comments	= "HP RTL roll plotter on 36 in paper, 10800 dots across at 300 dpi and no fixed sheet length: roll.plt in the working directory, for the plotter's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 10800
	MaximumDotsDown	= 0
	FilterProgram	= "hc_rtl -d 300"
	OutputProgram	= "hc_numfile roll.plt"
Hardcopyinfo End
