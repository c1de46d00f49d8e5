Hardcopyinfo Begin
	Name	= "Raster plotter 200 dpi, 36 inches"
	Comments	= "Raster plotter fed with binary records, one ordered-dither plane a line: plotter.rec in the working directory, for the plotter's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 200
	DotsPerInchDown	= 200
	MaximumDotsAcross	= 7200
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_plotter 7200 1"
	OutputProgram	= "hc_numfile plotter.rec"
Hardcopyinfo End
