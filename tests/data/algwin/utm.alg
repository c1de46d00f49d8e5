# One surface over utm.kss (1000 by 300 cells of 100 metres in UTM zone 55 south) with a page of
# 10 inches whose content is the dataset's area.
Algorithm Begin
	Version		= "7.1"
	Name		= "utm"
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
		Eastings	= 400000
		Northings	= 5970000
	BottomRightCorner End
	PageSize Begin
		PageConstraint	= None
		PageWidth	= 10
		PageHeight	= 4
		Scale		= 393700.8
		PageExtents Begin
			TopLeftCorner Begin
				Eastings	= 290000
				Northings	= 6005000
			TopLeftCorner End
			BottomRightCorner Begin
				Eastings	= 410000
				Northings	= 5965000
			BottomRightCorner End
		PageExtents End
		ContentExtents Begin
			TopLeftCorner Begin
				Eastings	= 300000
				Northings	= 6000000
			TopLeftCorner End
			BottomRightCorner Begin
				Eastings	= 400000
				Northings	= 5970000
			BottomRightCorner End
		ContentExtents End
	PageSize End
	Surface Begin
		Name		= "ground"
		ColorMode	= PSEUDO
		Stream Begin
			Type		= Pseudo
			Description	= "Heights"
			Dataset		= "utm.kss"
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
