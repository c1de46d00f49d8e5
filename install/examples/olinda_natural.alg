Algorithm Begin
	Version		= "7.1"
	Name		= "olinda_natural"
	Description	= "Olinda, Landsat 7 ETM+ bands 3, 2, 1 as red, green and blue"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 288776.25
		Northings	= 9120760.75
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 298722.75
		Northings	= 9110728.75
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	OutputWidth	= 349
	NullValue	= -9999
	Surface Begin
		Name		= "olinda_natural"
		ColorMode	= RGB
		Stream Begin
			Type		= Red
			Dataset		= "olinda_etm.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 3
				FormulaArg End
			Formula End
			Transform Begin
				Type	= Linear
				MinimumInputValue	= 30
				MaximumInputValue	= 125
				MinimumOutputValue	= 0
				MaximumOutputValue	= 255
				LinearDef Begin
					NumberOfPoints	= 2
					Points	= {0 0 1 1}
				LinearDef End
			Transform End
		Stream End
		Stream Begin
			Type		= Green
			Dataset		= "olinda_etm.kss"
			StreamInput Begin
				StreamInputID	= 1
			StreamInput End
			Formula Begin
				Formula		= "I1"
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 2
				FormulaArg End
			Formula End
			Transform Begin
				Type	= Linear
				MinimumInputValue	= 40
				MaximumInputValue	= 110
				MinimumOutputValue	= 0
				MaximumOutputValue	= 255
				LinearDef Begin
					NumberOfPoints	= 2
					Points	= {0 0 1 1}
				LinearDef End
			Transform End
		Stream End
		Stream Begin
			Type		= Blue
			Dataset		= "olinda_etm.kss"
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
				MinimumInputValue	= 55
				MaximumInputValue	= 120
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
