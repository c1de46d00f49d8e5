Hardcopyinfo Begin
	Name	= "Film recorder RSAC colour"
	Comments	= "An RSAC film recorder image: kestrum.rsac in the working directory"
	DotsPerInchAcross	= 1000
	DotsPerInchDown	= 1000
	MaximumDotsAcross	= 32767
	MaximumDotsDown	= 32767
	FilterProgram	= "hc_filmrec -f rsac kestrum.rsac"
	OutputProgram	= "NONE"
Hardcopyinfo End
