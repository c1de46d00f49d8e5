"""The annotation tests' 64 x 48 UTM 55 ramp ("ramp.kss", 10 m cells) and its algorithm."""
import struct

SPACE = ('\tCoordinateSpace Begin\n\t\tDatum\t= "WGS84"\n\t\tProjection\t= "NUTM55"\n'
         '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n')


def ramp_dataset(work):
    """Writes <work>/ramp and <work>/ramp.kss: 3 x + 0.25 y in 32-bit reals, its top-left corner
    at 500000 E, 6000000 N. Returns the coordinate space block."""
    with open(f"{work}/ramp", "wb") as f:
        for y in range(48):
            f.write(struct.pack("<64f", *[3 * x + 0.25 * y for x in range(64)]))
    open(f"{work}/ramp.kss", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n'
        '\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tDataFile\t= "%s/ramp"\n' % work +
        SPACE + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
        '\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n'
        '\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n\t\tRegistrationCoord Begin\n'
        '\t\t\tEastings\t= 500000\n\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n'
        '\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n')
    return SPACE


def ramp_alg(work, name, space, links=""):
    """Writes <work>/<name>.alg: the ramp as one pseudo layer, with links after it."""
    open(f"{work}/{name}.alg", "w").write(
        'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "ramp"\n' + space +
        '\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n'
        '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n'
        '\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 640\n'
        '\tSurface Begin\n\t\tName\t= "ramp"\n\t\tColorMode\t= PSEUDO\n\t\tStream Begin\n'
        '\t\t\tType\t= Pseudo\n\t\t\tDataset\t= "ramp.kss"\n\t\t\tStreamInput Begin\n'
        '\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n'
        '\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n'
        '\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n'
        '\t\tStream End\n' + links + '\tSurface End\nAlgorithm End\n')


def ramp_vector_header(work, name):
    """Writes <work>/<name>.ksv: an ASCII vector dataset header in the ramp's space, its extents
    the ramp's, over the data file <work>/<name> (left as it is)."""
    open(f"{work}/{name}.ksv", "w").write(
        'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= None\n'
        '\tDataType\t= Vector\n\tByteOrder\t= LSBFirst\n' + SPACE + '\tVectorInfo Begin\n'
        '\t\tType\t= KSVEC\n\t\tFileFormat\t= ASCII\n\t\tExtents Begin\n'
        '\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings\t= 500000\n\t\t\t\tNorthings\t= 6000000\n'
        '\t\t\tTopLeftCorner End\n\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings\t= 500640\n'
        '\t\t\t\tNorthings\t= 5999520\n\t\t\tBottomRightCorner End\n\t\tExtents End\n'
        '\tVectorInfo End\nDatasetHeader End\n')


def empty_layer(work, name="notes"):
    """Writes an empty annotation layer <work>/<name>.ksv over the ramp; returns its stream, for
    ramp_alg's links."""
    open(f"{work}/{name}", "w").write("")
    ramp_vector_header(work, name)
    return ('\t\tStream Begin\n\t\t\tType\t= DynamicLink\n'
            '\t\t\tDescription\t= "Annotation Layer"\n\t\t\tDataset\t= "%s/%s.ksv"\n'
            '\t\t\tFilterProgramName\t= "ksmps_ksvec"\n\t\t\tEditProgram\t= "ksm_vec"\n'
            '\t\tStream End\n' % (work, name))
