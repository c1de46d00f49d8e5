Algorithm Begin
	Version		= "5.4"
	Description	= "A 3-D view of an older file"
	ViewMode	= Plythrough
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "NUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 320000
		Northings	= 5900000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 322550
		Northings	= 5898000
	BottomRightCorner End
	ThreeDInfo Begin
		DrawMode	= Textured
		DegenMode	= PointFallback
		ZScale		= 0.5
		FlyThruMode	= Yes
	ThreeDInfo End
	Surface Begin
		Stream Begin
			Type		= Height
			Dataset		= "@DIR@/dem.kss"
		Stream End
	Surface End
	Surface Begin
		Name		= "Shaded"
		ColorMode	= SHADE
		ZOffset		= 10
		Stream Begin
			Type		= RTShade
			Dataset		= "@DIR@/dem.kss"
		Stream End
	Surface End
Algorithm End
