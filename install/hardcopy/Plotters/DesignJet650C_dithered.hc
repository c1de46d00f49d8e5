Hardcopyinfo Begin
	Name	= "HP DesignJet 650C dithered"
	Comments	= "HP-GL/2 plot file with the picture dithered to three HP RTL colour planes, 300 dpi, compressed: designjet.plt in the working directory, for the plotter's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 10500
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_rtl_dither -d 300 -c 5"
	OutputProgram	= "hc_numfile designjet.plt"
Hardcopyinfo End
