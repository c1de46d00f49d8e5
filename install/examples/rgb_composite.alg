Algorithm Begin
	Version		= "7.1"
	Name		= "rgb_composite"
	Description	= "Red, green and blue of the scene, stretched"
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
		Name		= "rgb_composite"
		ColorMode	= RGB
		Stream Begin
			Type		= Red
			Dataset		= "valley_image.kss"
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
				MaximumInputValue	= 200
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
			Dataset		= "valley_image.kss"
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
				MaximumInputValue	= 140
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
			Dataset		= "valley_image.kss"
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
				MinimumInputValue	= 30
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
