Algorithm Begin
	Version		= "7.1"
	Name		= "page"
	Description	= "An 8 by 6 km page for the vector PostScript tests"
	PageViewMode	= Layout
	ViewMode	= Planimetric2D
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM55"
		CoordinateType	= EN
		Units		= "METERS"
		Rotation	= 0:0:0.0
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 500000
		Northings	= 6006000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 508000
		Northings	= 6000000
	BottomRightCorner End
	PageSize Begin
		PageConstraint	= Scale
		PageWidth	= 11.1111
		PageHeight	= 8.3333
		Scale		= 28346.4567
	PageSize End
	OutputWidth	= 800
Algorithm End
