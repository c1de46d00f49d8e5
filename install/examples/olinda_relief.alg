Algorithm Begin
	Version		= "7.1"
	Name		= "olinda_relief"
	Description	= "Olinda, elevation shaded by a sun in the north-west, 45 degrees up"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 288776.25000080315
		Northings	= 9120760.7500287369
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 298765.59147659224
		Northings	= 9110771.408552948
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 111
	NullValue	= -9999
	Surface Begin
		Name		= "olinda_relief"
		ColorMode	= PSEUDO
		LookupTable	= "greyscale"
		Stream Begin
			Type		= Pseudo
			Dataset		= "olinda_dem.kss"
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
			DoStaticShade	= Yes
			SunAzimuth	= 315:0:0.0
			SunAngle	= 45:0:0.0
			Transform Begin
				Type	= Linear
				MinimumInputValue	= 0
				MaximumInputValue	= 255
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
