Algorithm Begin
	Version		= "7.1"
	Name		= "current"
	Description	= "Every kind of layer"
	Author		= "Tests"
	Comments	= "Written by hand"
	PageViewMode	= Layout
	ViewMode	= Planimetric2D
	LastUpdated	= Tue Mar  3 10:00:00 GMT 1998
	BackGroundColourSet	= Yes
	BackGroundColour	= 0,0,0
	ConvertToGreyscale	= No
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
		MetersX	= 640
		MetersY	= 480
	BottomRightCorner End
	SuperSampling	= Bilinear
	MosaicType	= Feather
	PageSize Begin
		PageConstraint	= Scale
		PageWidth	= 11
		PageHeight	= 8.5
		Scale		= 5000
	PageSize End
	OutputWidth	= 640
	Surface Begin
		Name		= "Colours"
		ColorMode	= RGB
		LookupTable	= "rgb"
		ZScale		= 2
		Transparency	= 0.25
		Stream Begin
			TurnedOff	= Yes
			Type		= Red
			Description	= "NDVI"
			Dataset		= "images/scene.kss"
			DoStaticShade	= Yes
			SunAzimuth	= 45:0:0
			SunAngle	= 30:0:0
			IsScattergramRegion	= Yes
			StreamInput Begin
				StreamInputID	= 1
				Kernel Begin
					Type		= Convolution
					Rows		= 3
					Columns		= 3
					Array		= {
						0 1 0
						1 4 1
						0 1 0
					}
					ScaleFactor	= 0.125
				Kernel End
			StreamInput End
			StreamInput Begin
				StreamInputID	= 2
			StreamInput End
			Formula Begin
				Description	= "Vegetation index"
				Formula		= "(I1 - I2) / (I1 + I2) * gain + MEAN('@DIR@/images/scene.kss', R1, I1)"
				FormulaArg Begin
					StreamInput	= 2
					BandNumber	= 3
					BandId Begin
						Value	= "Red"
						Units	= "um"
						Width	= 0.06
					BandId End
				FormulaArg End
				FormulaArg Begin
					StreamInput	= 1
					BandNumber	= 4
				FormulaArg End
				RegionArg Begin
					RegionNumber	= 1
					RegionName	= "Forest"
				RegionArg End
				VariableArg Begin
					VariableName	= "Gain"
					Value		= 1.5
				VariableArg End
				VariableArg Begin
					VariableName	= "unused"
					Value		= 9
				VariableArg End
			Formula End
			Transform Begin
				Type	= Exponential
				MinimumInputValue	= 0
				MaximumInputValue	= 1
				MinimumOutputValue	= 0
				MaximumOutputValue	= 255
				ExpDef Begin
					A	= 1
					B	= 1
					C	= 0
				ExpDef End
			Transform End
		Stream End
		Stream Begin
			Type		= ClassificationDisplay
			Dataset		= "@DIR@/classes"
			FileExtent	= ".kss"
			ColourList	= {
				65535 0 0
				0 65535 0
				0 0
			}
		Stream End
		Stream Begin
			Type		= Classification
			Description	= "Water"
			Dataset		= "@DIR@/classes.kss"
			RGBcolour Begin
				Red	= 65535
				Green	= 65535
				Blue	= 65535
			RGBcolour End
		Stream End
		Stream Begin
			Type		= DynamicLink
			Description	= "Shapes"
			Dataset		= "file=@DIR@/images/shapes.shp|layer=1"
			MenuButtonDescription	= "Shape file"
			FilterProgramName	= "ksmps_shape"
			LinkType	= TrueColor
			FileExtent	= "$$CHOOSER=shape $$MANAGERELATIVEPATHS"
			InitialisationProgram	= "ksminit_shape"
			CanEdit		= Yes
			EditProgram	= "ksm_vec"
			RGBcolour Begin
				Red	= 256
				Green	= 512
				Blue	= 1024
			RGBcolour End
		Stream End
		Stream Begin
			Type		= DynamicLink
			FilterProgramName	= "KSMPS_KSVEC"
			LinkType	= Monocolour
		Stream End
	Surface End
Algorithm End
