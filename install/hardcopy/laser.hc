Hardcopyinfo Begin
	Name	= "Laser printer 300 dpi, Letter"
	Comments	= "PCL monochrome laser printer on US Letter paper, 8 x 10.5 in printable at 300 dpi: laser.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3150
	FilterProgram	= "hc_pcl"
	OutputProgram	= "hc_numfile laser.prn"
Hardcopyinfo End
