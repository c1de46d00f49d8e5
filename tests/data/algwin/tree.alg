# Three surfaces over rgb.kss: an HSI surface holding a Red layer and a Height layer, a named
# real-time shade surface and an unnamed RGB one with a second Red layer.
Algorithm Begin
	Version		= "7.1"
	Name		= "tree"
	CoordinateSpace Begin
		Datum		= "RAW"
		Projection	= "RAW"
		CoordinateType	= RAW
	CoordinateSpace End
	TopLeftCorner Begin
		MetersX	= 0
		MetersY	= 0
	TopLeftCorner End
	BottomRightCorner Begin
		MetersX	= 320
		MetersY	= 256
	BottomRightCorner End
	SuperSampling	= NearestNeighbour
	Surface Begin
		Name		= "hsi"
		ColorMode	= HSI
		Stream Begin
			Type		= Height
			Dataset		= "rgb.kss"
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
		Stream Begin
			Type		= Red
			Description	= "Red A"
			Dataset		= "rgb.kss"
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
		Stream Begin
			Type		= Intensity
			Dataset		= "rgb.kss"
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
	Surface Begin
		Name		= "shade"
		ColorMode	= RTSHADE
		Stream Begin
			Type		= Height
			Dataset		= "rgb.kss"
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
	Surface Begin
		ColorMode	= RGB
		Stream Begin
			Type		= Red
			Description	= "Red B"
			Dataset		= "rgb.kss"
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
