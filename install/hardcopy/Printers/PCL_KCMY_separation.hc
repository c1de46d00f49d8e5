Hardcopyinfo Begin
	Name	= "PCL colour KCMY 300 dpi"
	Comments	= "PCL printer of four planes a line (black, cyan, magenta, yellow), screened and compressed with mode 2: pclkcmy.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3300
	FilterProgram	= "hc_pclsep -c -d 300"
	OutputProgram	= "hc_numfile pclkcmy.prn"
Hardcopyinfo End
