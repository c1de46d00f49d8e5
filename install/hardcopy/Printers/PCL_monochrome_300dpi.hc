Hardcopyinfo Begin
	Name	= "PCL monochrome 300 dpi"
	Comments	= "PCL monochrome printer, one ordered-dither plane a line: pcl.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3300
	FilterProgram	= "hc_pcl"
	OutputProgram	= "hc_numfile pcl.prn"
Hardcopyinfo End
