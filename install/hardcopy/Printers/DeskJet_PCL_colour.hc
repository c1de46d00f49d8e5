Hardcopyinfo Begin
	Name	= "HP DeskJet colour 300 dpi"
	Comments	= "PCL colour printer of the DeskJet kind, three dithered CMY planes a line: deskjet.prn in the working directory, for the printer's raw CUPS queue (lp -o raw)"
	DotsPerInchAcross	= 300
	DotsPerInchDown	= 300
	MaximumDotsAcross	= 2400
	MaximumDotsDown	= 3300
	FilterProgram	= "hc_pcldither -d 300 -D"
	OutputProgram	= "hc_numfile deskjet.prn"
Hardcopyinfo End
