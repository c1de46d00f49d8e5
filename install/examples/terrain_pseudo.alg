Algorithm Begin
	Version		= "7.1"
	Name		= "terrain_pseudo"
	Description	= "Elevation in pseudocolour"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 320000
		Northings	= 5900000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 324800
		Northings	= 5896400
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 160
	NullValue	= -9999
	Surface Begin
		Name		= "terrain_pseudo"
		ColorMode	= PSEUDO
		LookupTable	= "terrain"
		Stream Begin
			Type		= Pseudo
			Dataset		= "valley_elevation.kss"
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
			Transform Begin
				Type	= Linear
				MinimumInputValue	= 100
				MaximumInputValue	= 900
				MinimumOutputValue	= 0
				MaximumOutputValue	= 255
				LinearDef Begin
					NumberOfPoints	= 2
					Points	= {0 0 1 1}
				LinearDef End
			Transform End
		Stream End
	Surface End
Algorithm End
