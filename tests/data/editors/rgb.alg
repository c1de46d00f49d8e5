# One RGB surface over u8.kss (160 by 120 cells of 100 metres, three bands, in UTM zone 55 south), each layer
# with a straight transform over 0 to 255.
Algorithm Begin
	Version		= "7.1"
	Name		= "u8"
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM55"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 300000
		Northings	= 6000000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 316000
		Northings	= 5988000
	BottomRightCorner End
	Surface Begin
		Name		= "colour"
		ColorMode	= RGB
		Stream Begin
			Type		= Red
			Description	= "Red 1"
			Dataset		= "u8.kss"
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
		Stream Begin
			Type		= Green
			Description	= "Green 2"
			Dataset		= "u8.kss"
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
		Stream Begin
			Type		= Blue
			Description	= "Blue 3"
			Dataset		= "u8.kss"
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
