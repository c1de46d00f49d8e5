"""The annotation tests' algorithm over the 64 x 48 UTM ramp ("ramp.kss", 10 m cells)."""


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
