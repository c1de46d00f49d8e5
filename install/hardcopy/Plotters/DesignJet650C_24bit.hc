Hardcopyinfo Begin
	Name	= "HP DesignJet 650C 24-bit"
	Comments	= "HP-GL/2 plot file with the picture as 24-bit HP RTL rows in a PJL job, 300 dpi: designjet.plt in the working directory, for the plotter's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 10500
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_rtl -d 300"
	OutputProgram	= "hc_numfile designjet.plt"
Hardcopyinfo End
