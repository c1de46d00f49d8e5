Algorithm Begin
	Version		= "7.1"
	Name		= "utm55"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "NUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 500000
		Northings	= 6000000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 500800
		Northings	= 5999600
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 400
	Surface Begin
		Name		= "utm55"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
			Dataset		= "utm55.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 1
				FormulaArg End
			Formula End
		Stream End
	Surface End
Algorithm End
