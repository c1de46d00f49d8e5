// The tables that carry GeoTIFF codes: projected coordinate systems (three tables searched in
// turn), geographic coordinate systems by datum, and coordinate transformations by projection
// type. UTM zones are named as the geodetic tables name them ("NUTM5", "SUTM33").

#include "geotiff_tables.h"

#include "kestrum/geo/geodetic_lookups.h"

#include <cstring>
#include <strings.h>

namespace geotiff_tables {

namespace {

// A run of consecutive codes. A prefix with first >= 0 names them by counting up from `first`
// (prefix, number, suffix); a prefix alone names a single code; a null prefix or datum is none.
struct PcsRange {
    // Both ends are inclusive, so a single code has `from` equal to `to`. `expand` makes one row
    // for each code between them, whether or not the row has a name.
    int32_t from, to;
    // The stem of a counted name or the whole of a single one. The exact stems "NUTM" and "SUTM"
    // are special: `range_name` sends them to the geodetic library instead of joining the text
    // itself. A whole name such as "NUTM32" does not match that test and is used as it stands.
    const char *prefix;
    // The number given to the code `from`; later codes count up one for one. With {26703, 26722,
    // "NUTM", 3}, code 26703 is zone 3 and 26722 is zone 22. Any negative value turns counting
    // off, and the tables use -1 for that.
    int32_t first;
    // Added after the number in counted names outside UTM, as in "LM1FRE1D". It goes straight into
    // a string, so it must be "" and not null when there is nothing to add. The UTM and whole-name
    // paths ignore it.
    const char *suffix;
    // A null becomes an empty string in the expanded row. Such a row can still be found by its
    // code, but `pcs_code` passes over it. Code 22832, for example, reads as NUTM32 with no datum,
    // yet no projection and datum pair leads back to it.
    const char *datum;
};

// The rows are not sorted by code, which is harmless because lookups scan from the start, but
// their order decides which of two equal rows wins. "ROS4270" with "PULKOVO" stands at both 31700
// and 19926: either code reads as that pair, while writing the pair gives 31700, the earlier row.
// Rows with neither name nor datum, such as 2100, still make the code a known one, so a lookup
// returns a row with empty strings and not null.
const PcsRange kFirst[] = {
    {2100, 2100, nullptr, -1, "", nullptr},         {2391, 2394, nullptr, -1, "", nullptr},
    {2400, 2400, nullptr, -1, "", nullptr},         {2600, 2600, nullptr, -1, "", nullptr},
    {3300, 3300, nullptr, -1, "", nullptr},         {23700, 23700, nullptr, -1, "", nullptr},
    {31700, 31700, "ROS4270", -1, "", "PULKOVO"},   {20137, 20138, "NUTM", 37, "", "ADINDAN"},
    {20437, 20439, "NUTM", 37, "", "AINABD70"},     {20822, 20824, "SUTM", 22, "", "ARATU"},
    {21148, 21150, "SUTM", 48, "", "BATAVIA"},      {21413, 21423, nullptr, -1, "", "BEIJING"},
    {21473, 21483, nullptr, -1, "", "BEIJING"},     {21817, 21818, "NUTM", 17, "", "BOGOTA"},
    {27700, 27700, "TMOSGB", -1, "", "OSGB36"},     {22032, 22033, "SUTM", 32, "", "CAMACUPA"},
    {22332, 22332, "NUTM32", -1, "", "CARTHAGE"},   {22523, 22524, nullptr, -1, "", "CORRALEG"},
    {22832, 22832, "NUTM32", -1, "", nullptr},      {23028, 23038, "NUTM", 28, "", "ED50"},
    {23239, 23240, "NUTM", 39, "", "FAHUD"},        {23433, 23433, nullptr, -1, "", nullptr},
    {23846, 23853, "NUTM", 46, "", "IND74"},        {23886, 23894, "SUTM", 46, "", "IND74"},
    {23947, 23948, "NUTM", 47, "", "INDIAN54"},     {24047, 24048, "NUTM", 47, "", "INDIAN75"},
    {24547, 24548, "NUTM", 47, "", "KERTAU"},       {24720, 24721, "NUTM", 20, "", "LACANOA"},
    {24818, 24821, "NUTM", 18, "", "PSAD56"},       {24877, 24880, "SUTM", 17, "", "PSAD56"},
    {25932, 25932, "SUTM32", -1, "", nullptr},      {26237, 26237, "NUTM32", -1, "", nullptr},
    {26331, 26332, "NUTM", 31, "", "MINAA"},        {26432, 26432, "SUTM32", -1, "", nullptr},
    {26632, 26632, "NUTM32", -1, "", nullptr},      {26692, 26692, "SUTM32", -1, "", nullptr},
    {26703, 26722, "NUTM", 3, "", "NAD27"},         {26903, 26923, "NUTM", 3, "", "NAD83"},
    {27592, 27592, "LM1FRA2D", -1, "", "NTFPARIS"}, {27581, 27583, "LM1FRE", 1, "D", "NTFPARIS"},
    {27591, 27591, "LM1FRA1D", -1, "", "NTFPARIS"}, {27593, 27593, "LM1FRA3D", -1, "", "NTFPARIS"},
    {27038, 27040, "NUTM", 38, "", "NAHRWAN"},      {27120, 27120, "NUTM20", -1, "", nullptr},
    {27429, 27429, "NUTM29", -1, "", nullptr},      {28232, 28232, nullptr, -1, "", nullptr},
    {28348, 28358, "MGA", 48, "", "GDA94"},         {19926, 19926, "ROS4270", -1, "", "PULKOVO"},
    {28404, 28432, nullptr, -1, "", "PULKOVO"},     {28464, 28492, nullptr, -1, "", "PULKOVO"},
    {29118, 29122, "NUTM", 18, "", "SAD69"},        {29177, 29185, "SUTM", 17, "", "SAD69"},
    {29220, 29221, "SUTM", 20, "", nullptr},        {29333, 29333, "SUTM33", -1, "", nullptr},
    {29635, 29636, "NUTM", 35, "", "SUDAN"},        {29738, 29739, "SUTM", 38, "", "TANANAR"},
    {29849, 29850, "NUTM", 49, "", "TIMBALAI"},     {30339, 30340, "NUTM", 39, "", "TRUCIAL"},
    {30729, 30732, "NUTM", 29, "", nullptr},        {31028, 31028, "NUTM28", -1, "", "YOFF2000"},
    {31121, 31121, "NUTM21", -1, "", nullptr},      {31291, 31293, nullptr, -1, "", nullptr},
    {32201, 32260, "NUTM", 1, "", "WGS72DOD"},      {32301, 32360, "SUTM", 1, "", "WGS72DOD"},
    {32401, 32460, "NUTM", 1, "", "WGS72BE"},       {32501, 32560, "SUTM", 1, "", "WGS72BE"},
    {32601, 32660, "NUTM", 1, "", "WGS84"},         {32701, 32760, "SUTM", 1, "", "WGS84"},
    {20499, 20499, nullptr, -1, "", "AINABD70"},    {20538, 20539, "NUTM", 38, "", nullptr},
    {20700, 20700, nullptr, -1, "", nullptr},       {21100, 21100, nullptr, -1, "", "BATAVIA"},
    {21500, 21500, nullptr, -1, "", nullptr},       {21790, 21790, nullptr, -1, "", nullptr},
    {21891, 21894, nullptr, -1, "", "BOGOTA"},      {22391, 22392, nullptr, -1, "", "CARTHAGE"},
    {24100, 24100, nullptr, -1, "", "JA1875"},      {24200, 24200, nullptr, -1, "", "JAD69"},
    {24370, 24374, nullptr, -1, "", "KALIANPR"},    {24382, 24384, nullptr, -1, "", "KALIANPR"},
    {24500, 24500, nullptr, -1, "", "KERTAU"},      {25000, 25000, nullptr, -1, "", "KERTAU"},
    {25231, 25231, "NUTM31", -1, "", nullptr},      {25700, 25700, nullptr, -1, "", "MAKASSAR"},
    {26191, 26193, nullptr, -1, "", nullptr},       {27500, 27500, nullptr, -1, "", nullptr},
    {29800, 29800, nullptr, -1, "", nullptr},       {31300, 31300, nullptr, -1, "", nullptr},
};

// Some runs repeat rows of the first table, such as 21413 to 21423 and 31291 to 31293, with the
// same contents, so the earlier copy answers and the result does not change. If you edit one of
// these, edit both, or the copy here has no effect on reading. The STMLO rows are listed singly
// because their codes go up in twos: a counted range from 20973 would also claim 20974 and call it
// STMLO14.
const PcsRange kSecond[] = {
    {20248, 20258, "TMAMG", 48, "", "AGD66"},      {20348, 20358, "TMAMG", 48, "", "AGD84"},
    {20973, 20973, "STMLO13", -1, "", "ARC1950"},  {20975, 20975, "STMLO15", -1, "", "ARC1950"},
    {20977, 20977, "STMLO17", -1, "", "ARC1950"},  {20979, 20979, "STMLO19", -1, "", "ARC1950"},
    {20981, 20981, "STMLO21", -1, "", "ARC1950"},  {20983, 20983, "STMLO23", -1, "", "ARC1950"},
    {20985, 20985, "STMLO25", -1, "", "ARC1950"},  {20987, 20987, "STMLO27", -1, "", "ARC1950"},
    {20989, 20989, "STMLO29", -1, "", "ARC1950"},  {20991, 20991, "STMLO31", -1, "", "ARC1950"},
    {20993, 20993, "STMLO33", -1, "", "ARC1950"},  {20995, 20995, "STMLO35", -1, "", "ARC1950"},
    {21413, 21423, nullptr, -1, "", "BEIJING"},    {21473, 21483, nullptr, -1, "", "BEIJING"},
    {22191, 22197, "TMARG", 1, "", "CMPOINCH"},    {22992, 22992, "TMEGYPTR", -1, "", "EGYPT07"},
    {22993, 22993, "TMEGYPTP", -1, "", "EGYPT07"}, {22994, 22994, "TMEGYPTS", -1, "", "EGYPT07"},
    {24891, 24891, "TMPERUW", -1, "", "PSAD56"},   {24892, 24892, "TMPERUC", -1, "", "PSAD56"},
    {24893, 24893, "TMPERUE", -1, "", "PSAD56"},   {25391, 25395, "TMPHIL", 1, "", "LUZON11"},
    {26391, 26393, nullptr, -1, "", "MINAA"},      {26591, 26592, nullptr, -1, "", "MONTEMAR"},
    {26729, 26729, "TMALABEF", -1, "", "NAD27"},   {26730, 26730, "TMALABWF", -1, "", "NAD27"},
    {27200, 27200, "NZMG", -1, "", "NZGD49"},      {27291, 27292, nullptr, -1, "", "NZGD49"},
    {28404, 28432, nullptr, -1, "", "PULKOVO"},    {28464, 28492, nullptr, -1, "", "PULKOVO"},
    {28600, 28600, nullptr, -1, "", "QATAR"},      {28991, 28991, nullptr, -1, "", "RD"},
    {28992, 28992, "NUTM31", -1, "", "RD"},        {29700, 29700, nullptr, -1, "", "TANANAR"},
    {29900, 29900, "TMOSIRL", -1, "", "TM65"},     {30200, 30200, nullptr, -1, "", nullptr},
    {30491, 30492, nullptr, -1, "", nullptr},      {30591, 30592, nullptr, -1, "", nullptr},
    {30600, 30600, nullptr, -1, "", nullptr},      {31291, 31293, nullptr, -1, "", nullptr},
    {31491, 31495, nullptr, -1, "", nullptr},
};

// State planes by datum; four unnamed NAD27 rows come before their named twins, so that reading
// those codes gives no projection name while writing the named projection finds its code.
const PcsRange kThird[] = {
    {26729, 26729, "TMALABEF", -1, "", "NAD27"},   {26730, 26730, "TMALABWF", -1, "", "NAD27"},
    {26731, 26731, "OMALSK1F", -1, "", "NAD27"},   {26732, 26732, "TMALSK2F", -1, "", "NAD27"},
    {26733, 26733, "TMALSK3F", -1, "", "NAD27"},   {26734, 26734, "TMALSK4F", -1, "", "NAD27"},
    {26735, 26735, "TMALSK5F", -1, "", "NAD27"},   {26736, 26736, "TMALSK6F", -1, "", "NAD27"},
    {26737, 26737, "TMALSK7F", -1, "", "NAD27"},   {26738, 26738, "TMALSK8F", -1, "", "NAD27"},
    {26739, 26739, "TMALSK9F", -1, "", "NAD27"},   {26740, 26740, "L2ALS10F", -1, "", "NAD27"},
    {26741, 26741, "LM2CAL1F", -1, "", "NAD27"},   {26742, 26742, "LM2CAL2F", -1, "", "NAD27"},
    {26743, 26743, "LM2CAL3F", -1, "", "NAD27"},   {26744, 26744, "LM2CAL4F", -1, "", "NAD27"},
    {26745, 26745, "LM2CAL5F", -1, "", "NAD27"},   {26746, 26746, "LM2CAL6F", -1, "", "NAD27"},
    {26747, 26747, "LM2CAL7F", -1, "", "NAD27"},   {26748, 26748, "TMARIZEF", -1, "", "NAD27"},
    {26749, 26749, "TMARIZCF", -1, "", "NAD27"},   {26750, 26750, "TMARIZWF", -1, "", "NAD27"},
    {26751, 26751, "LM2ARKNF", -1, "", "NAD27"},   {26752, 26752, "LM2ARKSF", -1, "", "NAD27"},
    {26753, 26753, "LM2COLNF", -1, "", "NAD27"},   {26754, 26754, "LM2COLCF", -1, "", "NAD27"},
    {26755, 26755, "LM2COLSF", -1, "", "NAD27"},   {26756, 26756, "LM2CONNF", -1, "", "NAD27"},
    {26757, 26757, "TMDELWRF", -1, "", "NAD27"},   {26758, 26758, "TMFLRAEF", -1, "", "NAD27"},
    {26759, 26759, "TMFLRAWF", -1, "", "NAD27"},   {26760, 26760, "LM2FLANF", -1, "", "NAD27"},
    {26761, 26761, "TMHAWI1F", -1, "", "NAD27"},   {26762, 26762, "TMHAWI2F", -1, "", "NAD27"},
    {26763, 26763, "TMHAWI3F", -1, "", "NAD27"},   {26764, 26764, "TMHAWI4F", -1, "", "NAD27"},
    {26765, 26765, "TMHAWI5F", -1, "", "NAD27"},   {26766, 26766, "TMGEOREF", -1, "", "NAD27"},
    {26767, 26767, "TMGEORWF", -1, "", "NAD27"},   {26768, 26768, "TMIDAEFT", -1, "", "NAD27"},
    {26769, 26769, "TMIDACFT", -1, "", "NAD27"},   {26770, 26770, "TMIDAWFT", -1, "", "NAD27"},
    {26771, 26771, "TMILLEFT", -1, "", "NAD27"},   {26772, 26772, "TMILLWFT", -1, "", "NAD27"},
    {26773, 26773, "TMINDEFT", -1, "", "NAD27"},   {26774, 26774, nullptr, -1, "", "NAD27"},
    {26775, 26775, nullptr, -1, "", "NAD27"},      {26776, 26776, nullptr, -1, "", "NAD27"},
    {26777, 26777, nullptr, -1, "", "NAD27"},      {26774, 26774, "TMINDWFT", -1, "", "NAD27"},
    {26775, 26775, "LM2IOWNF", -1, "", "NAD27"},   {26776, 26776, "LM2IOWSF", -1, "", "NAD27"},
    {26777, 26777, "LM2KANNF", -1, "", "NAD27"},   {26778, 26778, "L2KANSF", -1, "", "NAD27"},
    {26779, 26779, "LM2KYNFT", -1, "", "NAD27"},   {26780, 26780, "LM2KYSFT", -1, "", "NAD27"},
    {26781, 26781, "LM2LANFT", -1, "", "NAD27"},   {26782, 26782, "LM2LASFT", -1, "", "NAD27"},
    {26783, 26783, "TMMAINEF", -1, "", "NAD27"},   {26784, 26784, "TMMAINWF", -1, "", "NAD27"},
    {26785, 26785, "LM2MARYF", -1, "", "NAD27"},   {26786, 26786, "LM2MASMF", -1, "", "NAD27"},
    {26787, 26787, "L2MASIF27", -1, "", "NAD27"},  {26788, 26788, "LM2MICNF", -1, "", "NAD27"},
    {26789, 26789, "LM2MICCF", -1, "", "NAD27"},   {26790, 26790, "LM2MICSF", -1, "", "NAD27"},
    {26791, 26791, "LM2MINNF", -1, "", "NAD27"},   {26792, 26792, "LM2MINCF", -1, "", "NAD27"},
    {26793, 26793, "LM2MINSF", -1, "", "NAD27"},   {26794, 26794, "TMMISSEF", -1, "", "NAD27"},
    {26795, 26795, "TMMISSWF", -1, "", "NAD27"},   {26796, 26796, "TMMISOEF", -1, "", "NAD27"},
    {26797, 26797, "TMMISOCF", -1, "", "NAD27"},   {26798, 26798, "TMMISOWF", -1, "", "NAD27"},
    {26801, 26801, "TMMICHEF", -1, "", "NAD27"},   {26802, 26802, "TMMICHCF", -1, "", "NAD27"},
    {26803, 26803, "TMMICHWF", -1, "", "NAD27"},   {32001, 32001, "LM2MTNFT", -1, "", "NAD27"},
    {32002, 32002, "LM2MTCFT", -1, "", "NAD27"},   {32003, 32003, "LM2MTSFT", -1, "", "NAD27"},
    {32005, 32005, "LM2NEBNF", -1, "", "NAD27"},   {32006, 32006, "LM2NEBSF", -1, "", "NAD27"},
    {32007, 32007, "TMNEVAEF", -1, "", "NAD27"},   {32008, 32008, "TMNEVACF", -1, "", "NAD27"},
    {32009, 32009, "TMNEVAWF", -1, "", "NAD27"},   {32010, 32010, "TMNEWHFT", -1, "", "NAD27"},
    {32011, 32011, "TMNEWJFT", -1, "", "NAD27"},   {32012, 32012, "TMNEWMEF", -1, "", "NAD27"},
    {32013, 32013, "TMNEWMCF", -1, "", "NAD27"},   {32014, 32014, "TMNEWMWF", -1, "", "NAD27"},
    {32015, 32015, "TMNEWYEF", -1, "", "NAD27"},   {32016, 32016, "TMNEWYCF", -1, "", "NAD27"},
    {32017, 32017, "TMNEWYWF", -1, "", "NAD27"},   {32018, 32018, "L2NEWYLIF", -1, "", "NAD27"},
    {32019, 32019, "LM2NCAFT", -1, "", "NAD27"},   {32020, 32020, "LM2NDNFT", -1, "", "NAD27"},
    {32021, 32021, "LM2NDSFT", -1, "", "NAD27"},   {32022, 32022, "LM2OHINF", -1, "", "NAD27"},
    {32023, 32023, "LM2OHISF", -1, "", "NAD27"},   {32024, 32024, "LM2OKLNF", -1, "", "NAD27"},
    {32025, 32025, "LM2OKLSF", -1, "", "NAD27"},   {32026, 32026, "LM2ORENF", -1, "", "NAD27"},
    {32027, 32027, "LM2ORESF", -1, "", "NAD27"},   {32028, 32028, "LM2PANFT", -1, "", "NAD27"},
    {32029, 32029, "LM2PASFT", -1, "", "NAD27"},   {32030, 32030, "TMRHODIF", -1, "", "NAD27"},
    {32031, 32031, "LM2SCNFT", -1, "", "NAD27"},   {32033, 32033, "LM2SCSFT", -1, "", "NAD27"},
    {32034, 32034, "LM2SDNFT", -1, "", "NAD27"},   {32035, 32035, "LM2SDSFT", -1, "", "NAD27"},
    {32036, 32036, "L2TENNF27", -1, "", "NAD27"},  {32037, 32037, "L2TXNF27", -1, "", "NAD27"},
    {32038, 32038, "LM2TXNCF", -1, "", "NAD27"},   {32039, 32039, "LM2TXCF", -1, "", "NAD27"},
    {32040, 32040, "LM2TXSCF", -1, "", "NAD27"},   {32041, 32041, "LM2TXSF", -1, "", "NAD27"},
    {32042, 32042, "LM2UTHNF", -1, "", "NAD27"},   {32043, 32043, "LM2UTHCF", -1, "", "NAD27"},
    {32044, 32044, "LM2UTHSF", -1, "", "NAD27"},   {32045, 32045, "TMVERMTF", -1, "", "NAD27"},
    {32046, 32046, "LM2VIRNF", -1, "", "NAD27"},   {32047, 32047, "LM2VIRSF", -1, "", "NAD27"},
    {32048, 32048, "LM2WSHNF", -1, "", "NAD27"},   {32049, 32049, "LM2WSHSF", -1, "", "NAD27"},
    {32050, 32050, "LM2WVANF", -1, "", "NAD27"},   {32051, 32051, "LM2WVASF", -1, "", "NAD27"},
    {32052, 32052, "LM2WISNF", -1, "", "NAD27"},   {32053, 32053, "LM2WISCF", -1, "", "NAD27"},
    {32054, 32054, "LM2WISSF", -1, "", "NAD27"},   {32055, 32055, "TMWY01FT", -1, "", "NAD27"},
    {32056, 32056, "TMWY02FT", -1, "", "NAD27"},   {32057, 32057, "TMWY03FT", -1, "", "NAD27"},
    {32058, 32058, "TMWY04FT", -1, "", "NAD27"},   {32059, 32059, "LM2PRV1F", -1, "", "NAD27"},
    {32060, 32060, "LM2PRV2F", -1, "", "NAD27"},   {26929, 26929, "TMALABEM", -1, "", "NAD83"},
    {26930, 26930, "TMALABWM", -1, "", "NAD83"},   {26931, 26931, "OMALSK1M", -1, "", "NAD83"},
    {26932, 26932, "TMALSK2M", -1, "", "NAD83"},   {26933, 26933, "TMALSK3M", -1, "", "NAD83"},
    {26934, 26934, "TMALSK4M", -1, "", "NAD83"},   {26935, 26935, "TMALSK5M", -1, "", "NAD83"},
    {26936, 26936, "TMALSK6M", -1, "", "NAD83"},   {26937, 26937, "TMALSK7M", -1, "", "NAD83"},
    {26938, 26938, "TMALSK8M", -1, "", "NAD83"},   {26939, 26939, "TMALSK9M", -1, "", "NAD83"},
    {26940, 26940, "L2ALS10M", -1, "", "NAD83"},   {26941, 26941, "L2CAL1M", -1, "", "NAD83"},
    {26942, 26942, "L2CAL2M", -1, "", "NAD83"},    {26943, 26943, "L2CAL3M", -1, "", "NAD83"},
    {26944, 26944, "L2CAL4M", -1, "", "NAD83"},    {26945, 26945, "LM2CAL5M", -1, "", "NAD83"},
    {26946, 26946, "L2CAL6M", -1, "", "NAD83"},    {26948, 26948, "TMARIZEF83", -1, "", "NAD83"},
    {26949, 26949, "TMARIZCF83", -1, "", "NAD83"}, {26950, 26950, "TMARIZWF83", -1, "", "NAD83"},
    {26951, 26951, "LM2ARKNM", -1, "", "NAD83"},   {26952, 26952, "LM2ARKSM", -1, "", "NAD83"},
    {26953, 26953, "L2COLNM", -1, "", "NAD83"},    {26954, 26954, "L2COLCM", -1, "", "NAD83"},
    {26955, 26955, "L2COLSM", -1, "", "NAD83"},    {26956, 26956, "LM2CONNM", -1, "", "NAD83"},
    {26957, 26957, "TMDELWRM", -1, "", "NAD83"},   {26958, 26958, "TMFLRAEM", -1, "", "NAD83"},
    {26959, 26959, "TMFLRAWM", -1, "", "NAD83"},   {26960, 26960, "TMFLRANM", -1, "", "NAD83"},
    {26961, 26961, "TMHAWI1M", -1, "", "NAD83"},   {26962, 26962, "TMHAWI2M", -1, "", "NAD83"},
    {26963, 26963, "TMHAWI3M", -1, "", "NAD83"},   {26964, 26964, "TMHAWI4M", -1, "", "NAD83"},
    {26965, 26965, "TMHAWI5M", -1, "", "NAD83"},   {26966, 26966, "TMGEOREM", -1, "", "NAD83"},
    {26967, 26967, "TMGEORWM", -1, "", "NAD83"},   {26968, 26968, "TMIDAEM", -1, "", "NAD83"},
    {26969, 26969, "TMIDACM", -1, "", "NAD83"},    {26970, 26970, "TMIDAWM", -1, "", "NAD83"},
    {26971, 26971, "TMILLEM", -1, "", "NAD83"},    {26972, 26972, "TMILLWM", -1, "", "NAD83"},
    {26973, 26973, "TMINDEM", -1, "", "NAD83"},    {26974, 26974, "TMINDWM", -1, "", "NAD83"},
    {26975, 26975, "L2IOWNM", -1, "", "NAD83"},    {26976, 26976, "L2IOWSM", -1, "", "NAD83"},
    {26977, 26977, "LM2KANNM", -1, "", "NAD83"},   {26978, 26978, "L2KANSM", -1, "", "NAD83"},
    {26979, 26979, "LM2KYNM", -1, "", "NAD83"},    {26980, 26980, "L2KYSM", -1, "", "NAD83"},
    {26981, 26981, "LM2LANM", -1, "", "NAD83"},    {26982, 26982, "LM2LASM", -1, "", "NAD83"},
    {26983, 26983, "TMMAINEM", -1, "", "NAD83"},   {26984, 26984, "TMMAINWM", -1, "", "NAD83"},
    {26985, 26985, "L2MARYM", -1, "", "NAD83"},    {26986, 26986, "L2MASMM", -1, "", "NAD83"},
    {26987, 26987, "LM2MASIM", -1, "", "NAD83"},   {26988, 26988, "L2MICNM", -1, "", "NAD83"},
    {26989, 26989, "L2MICCM", -1, "", "NAD83"},    {26990, 26990, "L2MICSM", -1, "", "NAD83"},
    {26991, 26991, "L2MINNM", -1, "", "NAD83"},    {26992, 26992, "L2MINCM", -1, "", "NAD83"},
    {26993, 26993, "L2MINSM", -1, "", "NAD83"},    {26994, 26994, "TMMISSEM", -1, "", "NAD83"},
    {26995, 26995, "TMMISSWM", -1, "", "NAD83"},   {26996, 26996, "TMMISOEM", -1, "", "NAD83"},
    {26997, 26997, "TMMISOCM", -1, "", "NAD83"},   {26998, 26998, "TMMISOWM", -1, "", "NAD83"},
    {32100, 32100, "LM2MTM", -1, "", "NAD83"},     {32104, 32104, "LM2NEBM", -1, "", "NAD83"},
    {32107, 32107, "TMNEVAEM", -1, "", "NAD83"},   {32108, 32108, "TMNEVACM", -1, "", "NAD83"},
    {32109, 32109, "TMNEVAWM", -1, "", "NAD83"},   {32110, 32110, "TMNEWHM", -1, "", "NAD83"},
    {32111, 32111, "TMNEWJM", -1, "", "NAD83"},    {32112, 32112, "TMNEWMEM", -1, "", "NAD83"},
    {32113, 32113, "TMNEWMCM", -1, "", "NAD83"},   {32114, 32114, "TMNEWMWM", -1, "", "NAD83"},
    {32115, 32115, "TMNEWYEM", -1, "", "NAD83"},   {32116, 32116, "TMNEWYCM", -1, "", "NAD83"},
    {32117, 32117, "TMNEWYWM", -1, "", "NAD83"},   {32118, 32118, "L2NEWYM", -1, "", "NAD83"},
    {32119, 32119, "L2NCAM", -1, "", "NAD83"},     {32120, 32120, "LM2NDNM", -1, "", "NAD83"},
    {32121, 32121, "L2NDSM", -1, "", "NAD83"},     {32122, 32122, "L2OHINM", -1, "", "NAD83"},
    {32123, 32123, "L2OHISM", -1, "", "NAD83"},    {32124, 32124, "LM2OKLNM", -1, "", "NAD83"},
    {32125, 32125, "LM2OKLSM", -1, "", "NAD83"},   {32126, 32126, "L2ORENM", -1, "", "NAD83"},
    {32127, 32127, "L2ORESM", -1, "", "NAD83"},    {32128, 32128, "L2PANM", -1, "", "NAD83"},
    {32129, 32129, "L2PASM", -1, "", "NAD83"},     {32130, 32130, "TMRHODIM", -1, "", "NAD83"},
    {32133, 32133, "L2SCM", -1, "", "NAD83"},      {32134, 32134, "L2SDNM", -1, "", "NAD83"},
    {32135, 32135, "L2SDSM", -1, "", "NAD83"},     {32136, 32136, "L2TENNM", -1, "", "NAD83"},
    {32137, 32137, "L2TXNM", -1, "", "NAD83"},     {32138, 32138, "LM2TXNCM", -1, "", "NAD83"},
    {32139, 32139, "LM2TXCM", -1, "", "NAD83"},    {32140, 32140, "LM2TXSCM", -1, "", "NAD83"},
    {32141, 32141, "LM2TXSM", -1, "", "NAD83"},    {32142, 32142, "L2UTHNM", -1, "", "NAD83"},
    {32143, 32143, "L2UTHCM", -1, "", "NAD83"},    {32144, 32144, "L2UTHSM", -1, "", "NAD83"},
    {32145, 32145, "TMVERMTM", -1, "", "NAD83"},   {32146, 32146, "L2VIRNM", -1, "", "NAD83"},
    {32147, 32147, "L2VIRSM", -1, "", "NAD83"},    {32148, 32148, "L2WSHNM", -1, "", "NAD83"},
    {32149, 32149, "L2WSHSM", -1, "", "NAD83"},    {32150, 32150, "L2WVANM", -1, "", "NAD83"},
    {32151, 32151, "L2WVASM", -1, "", "NAD83"},    {32152, 32152, "L2WISNM", -1, "", "NAD83"},
    {32153, 32153, "L2WISCM", -1, "", "NAD83"},    {32154, 32154, "L2WISSM", -1, "", "NAD83"},
    {32155, 32155, "TMWYOEM", -1, "", "NAD83"},    {32156, 32156, "TMWYOECM", -1, "", "NAD83"},
    {32157, 32157, "TMWYOWCM", -1, "", "NAD83"},   {32158, 32158, "TMWYOWM", -1, "", "NAD83"},
    {32161, 32161, "L2PRVIM", -1, "", "NAD83"},    {4283, 4283, "GEODETIC", -1, "", "GDA94"},
    {4326, 4326, "GEODETIC", -1, "", "WGS84"},
};

// Several codes may share a datum, and row order settles which one is written. Codes from 6201 on
// repeat the datum of the code 2000 lower, so 4267 and 6267 both read as NAD27. The 4000 series
// must stay in front for `gcs_code` to keep giving 4267. Within that series, too, the first row
// wins: BATAVIA is written as 4211, though 4813 also reads as BATAVIA.
const GcsRow kGeographic[] = {
    {4006, "NAMIBIA"},  {4201, "ADINDAN"},  {4202, "AGD66"},    {4203, "AGD84"},
    {4204, "AINABD70"}, {4207, "LISBON"},   {4208, "ARATU"},    {4209, "ARC1950"},
    {4210, "ARC1960"},  {4211, "BATAVIA"},  {4213, "BEDUARAM"}, {4214, "BEIJING"},
    {4217, "BERNNEW"},  {4218, "BOGOTA"},   {4220, "CAMACUPA"}, {4221, "CMPOINCH"},
    {4222, "CAPE"},     {4223, "CARTHAGE"}, {4224, "CHUA"},     {4225, "CORRALEG"},
    {4227, "DEIR"},     {4229, "EGYPT07"},  {4230, "ED50"},     {4232, "FAHUD"},
    {4238, "IND74"},    {4239, "INDIAN54"}, {4240, "INDIAN75"}, {4241, "JA1875"},
    {4242, "JAD69"},    {4243, "KALIANPR"}, {4245, "KERTAU"},   {4246, "KOC"},
    {4247, "LACANOA"},  {4248, "PSAD56"},   {4250, "LEIGON"},   {4253, "LUZON11"},
    {4256, "MAHE71"},   {4257, "MAKASSAR"}, {4260, "MANOKA"},   {4263, "MINAA"},
    {4265, "MONTEMAR"}, {4266, "MPORO"},    {4267, "NAD27"},    {4269, "NAD83"},
    {4270, "NAHRWAN"},  {4272, "NZGD49"},   {4275, "NTF"},      {4277, "OSGB36"},
    {4278, "OSGB70"},   {4279, "OSSN80"},   {4280, "PADANG"},   {4281, "PALEST23"},
    {4282, "PTNOIRE"},  {4283, "GDA94"},    {4284, "PULKOVO"},  {4285, "QATAR"},
    {4286, "QATAR51"},  {4287, "QORNOQ"},   {4289, "RD"},       {4291, "SAD69"},
    {4296, "SUDAN"},    {4297, "TANANAR"},  {4298, "TIMBALAI"}, {4299, "TM65"},
    {4300, "TM75"},     {4301, "TOKYO"},    {4303, "TRUCIAL"},  {4310, "YOFF2000"},
    {4322, "WGS72"},    {4324, "WGS72BE"},  {4326, "WGS84"},    {4801, "BERNNEW"},
    {4802, "BOGOTA"},   {4803, "LISBON"},   {4806, "MONTROME"}, {4807, "NTFPARIS"},
    {4808, "PADANG"},   {4813, "BATAVIA"},  {6201, "ADINDAN"},  {6202, "AGD66"},
    {6203, "AGD84"},    {6204, "AINABD70"}, {6207, "LISBON"},   {6208, "ARATU"},
    {6209, "ARC1950"},  {6210, "ARC1960"},  {6211, "BATAVIA"},  {6213, "BEDUARAM"},
    {6214, "BEIJING"},  {6217, "BERNNEW"},  {6218, "BOGOTA"},   {6220, "CAMACUPA"},
    {6221, "CMPOINCH"}, {6222, "CAPE"},     {6223, "CARTHAGE"}, {6224, "CHUA"},
    {6225, "CORRALEG"}, {6227, "DEIR"},     {6229, "EGYPT07"},  {6230, "ED50"},
    {6232, "FAHUD"},    {6238, "IND74"},    {6239, "INDIAN54"}, {6240, "INDIAN75"},
    {6241, "JA1875"},   {6242, "JAD69"},    {6243, "KALIANPR"}, {6245, "KERTAU"},
    {6246, "KOC"},      {6247, "LACANOA"},  {6248, "PSAD56"},   {6250, "LEIGON"},
    {6253, "LUZON11"},  {6256, "MAHE71"},   {6257, "MAKASSAR"}, {6260, "MANOKA"},
    {6263, "MINAA"},    {6265, "MONTEMAR"}, {6266, "MPORO"},    {6267, "NAD27"},
    {6269, "NAD83"},    {6270, "NAHRWAN"},  {6272, "NZGD49"},   {6277, "OSGB36"},
    {6278, "OSGB70"},   {6279, "OSSN80"},   {6280, "PADANG"},   {6281, "PALEST23"},
    {6282, "PTNOIRE"},  {6283, "GDA94"},    {6284, "PULKOVO"},  {6285, "QATAR"},
    {6286, "QATAR51"},  {6287, "QORNOQ"},   {6289, "RD"},       {6291, "SAD69"},
    {6296, "SUDAN"},    {6297, "TANANAR"},  {6298, "TIMBALAI"}, {6299, "TM65"},
    {6300, "TM75"},     {6301, "TOKYO"},    {6303, "TRUCIAL"},  {6310, "YOFF2000"},
    {6322, "WGS72"},    {6326, "WGS84"},
};

// Builds the projection name of one code in a range. It tries the cases in order: no name, a whole
// name, a UTM zone, then stem, number and suffix. The code must lie within the range, since the
// number comes from its distance to `from` and nothing here checks it.
std::string range_name(const PcsRange &r, int32_t code) {
    // This test must come first, because the later steps read the prefix as text. The empty result
    // marks a code whose projection has no name here, and `pcs_code` relies on that mark to skip
    // the row.
    if (r.prefix == nullptr)
        return "";
    // Without this exit a whole name would get a number stuck on its end: "TMOSGB" with first = -1
    // would come out as "TMOSGB-1".
    if (r.first < 0)
        return r.prefix;
    // For code 32633 in {32601, 32660, "NUTM", 1} this is 1 + (32633 - 32601) = 33. For 28350 in
    // {28348, 28358, "MGA", 48} it is 48 + 2 = 50.
    const int32_t zone = r.first + (code - r.from);
    // The whole prefix is compared, so a longer one that merely begins with these letters is not
    // taken for a UTM stem. The comparison is case sensitive, and new table rows must spell the
    // stems in capitals.
    const bool utm = std::strcmp(r.prefix, "NUTM") == 0 || std::strcmp(r.prefix, "SUTM") == 0;
    // UTM names come from the geodetic library and not from joining text here, so that they match
    // the spelling its own tables use. Joining them here could make names that a lookup elsewhere
    // fails to find.
    if (utm) {
        // Four letters, a two-digit zone and the closing zero need seven bytes, so sixteen leave
        // room for the zones these tables hold, which run from 1 to 60.
        char name[16];
        // The last argument selects the southern hemisphere. Looking at the first letter is
        // enough, because only "NUTM" and "SUTM" get this far.
        ksm_utm_projection_name(name, sizeof name, zone, r.prefix[0] == 'S');
        // The return type is a string, so the characters are copied out before the local buffer
        // goes away.
        return name;
    }
    // Code 27582 in {27581, 27583, "LM1FRE", 1, "D"} has the number 2 and becomes "LM1FRE2D". The
    // number is not padded, so a stem that needs a leading zero must be written out as rows of its
    // own.
    return std::string(r.prefix) + std::to_string(zone) + r.suffix;
}

// Taking the array by reference keeps its length, so tables of different sizes can share this code
// and a row can be added without changing a count. Rows are appended to what the vector already
// holds, which lets the caller set the search order by the order of its calls.
template <size_t N> void expand(const PcsRange (&table)[N], std::vector<PcsRow> *rows) {
    // The inner loop includes the last code, so 32601 to 32660 gives 60 rows. A null datum is
    // swapped for "" before the row is made, because a string must not be built from a null
    // pointer. Unnamed codes get rows as well, so that a reader can still learn their datum: 21413
    // has no projection name but does give BEIJING.
    for (const PcsRange &r : table)
        for (int32_t code = r.from; code <= r.to; ++code)
            rows->push_back({code, range_name(r, code), r.datum ? r.datum : ""});
}

} // namespace

// Returns the three tables as one flat list with a row for each code, which both lookups below
// scan. The list is built on the first call and kept until the program ends, so references and row
// pointers taken from it stay good.
const std::vector<PcsRow> &pcs_rows() {
    // Initialising a local static happens once, even when several threads make the first call
    // together. Building the list inside a lambda allows it to be const afterwards, and no later
    // growth can move rows that callers point to.
    static const std::vector<PcsRow> rows = [] {
        std::vector<PcsRow> all;
        // The order of these three calls is the search order. Where a code or a name and datum
        // pair occurs more than once, the row added first answers, so swapping the calls can
        // change which code is written or which name is read.
        expand(kFirst, &all);
        expand(kSecond, &all);
        // This table ends with 4283 and 4326, which are also geographic codes. They are listed
        // here as the projection "GEODETIC", so a lookup among projected codes finds unprojected
        // data in GDA94 or WGS84 too.
        expand(kThird, &all);
        return all;
    }();
    return rows;
}

// Finds what a code stands for, by a scan from the front that stops at the first match. The row
// belongs to the static list and must not be freed. A row that is found may still have an empty
// projection, an empty datum or both, so test those as well as the pointer. Code 26774 gives NAD27
// with an empty projection, because its unnamed row comes first.
const PcsRow *pcs_by_code(int32_t code) {
    for (const PcsRow &r : pcs_rows())
        if (r.code == code)
            return &r;
    // Null means that no table lists the code, as with 32661, which falls in the gap between the
    // northern and southern WGS84 zones. This differs from a listed code without a name.
    return nullptr;
}

// The reverse of `pcs_by_code`: gives the code for a projection and datum, or -1. Both must match,
// since the same zone exists on many datums: NUTM32 is 32232 with WGS72DOD, 32432 with WGS72BE and
// 32632 with WGS84. Letter case is ignored.
int32_t pcs_code(const char *projection, const char *datum) {
    // The string comparison below cannot take a null pointer, so a missing name counts as not
    // found.
    if (projection == nullptr || datum == nullptr)
        return -1;
    // Rows lacking a name or a datum are skipped before comparing. Otherwise two empty arguments
    // would match the row for 2100 and yield a code for nothing. For "sutm33" and "wgs84" the scan
    // passes 29333, which has the name but no datum, and ends at 32733, which is 32701 + 32.
    for (const PcsRow &r : pcs_rows())
        if (!r.projection.empty() && !r.datum.empty() &&
            strcasecmp(r.projection.c_str(), projection) == 0 &&
            strcasecmp(r.datum.c_str(), datum) == 0)
            return r.code;
    // Codes in the tables are all positive, so -1 cannot be mistaken for one.
    return -1;
}

// Gives direct access to the geographic table for callers that go through all of it. `count` is
// written without a test and must not be null. It is worked out from the array itself, so it
// follows when rows are added. Expect the same datum more than once in the rows.
const GcsRow *gcs_rows(size_t *count) {
    *count = sizeof kGeographic / sizeof kGeographic[0];
    // The array turns into a plain pointer here and loses its length, which is why the count is
    // handed back separately. The storage is static and the caller does not own it.
    return kGeographic;
}

// Finds the datum of a geographic code. Several codes can lead to one datum, so going from code to
// datum and back may change the code: 6326 gives WGS84, and WGS84 gives 4326. The text returned is
// a constant in the table and needs no freeing.
const char *gcs_datum(int32_t code) {
    // No code occurs twice in this table, so row order does not matter in this direction, unlike
    // in `gcs_code`.
    for (const GcsRow &r : kGeographic)
        if (r.code == code)
            return r.datum;
    // An unknown code gives null and not an empty string, so the caller must test the result
    // before using it as text.
    return nullptr;
}

// Finds the geographic code to write for a datum, ignoring letter case, or -1 when the table has
// none. The result is the first row with that name, which makes the order of the table part of
// this function's behaviour.
int32_t gcs_code(const char *datum) {
    // Answers a missing datum like an unknown one, since the comparison below needs real text.
    if (datum == nullptr)
        return -1;
    // NAD83 stops at 4269 and does not reach 6269. No check for empty names is needed as in
    // `pcs_code`, because every row here has a datum, so an empty argument matches nothing.
    for (const GcsRow &r : kGeographic)
        if (strcasecmp(r.datum, datum) == 0)
            return r.code;
    return -1;
}

// Turns a coordinate transformation code into the projection type name used by the program. Some
// codes share a name, so the name alone does not tell which code was read. The strings are
// constants and the caller must not free them.
const char *coord_trans_type(int32_t code) {
    switch (code) {
    case 1:
    // Codes 1 and 2 give the same type, so any difference between them is lost from here on.
    case 2:
        return "tranmerc";
    case 7:
        return "mercator";
    case 8:
        return "lamcon2";
    case 9:
        return "lambert1";
    case 10:
        return "lambazea";
    case 11:
        return "albersea";
    case 12:
        return "azimuted";
    case 13:
        return "coniced";
    case 14:
    // As with 1 and 2, codes 14 and 15 come out as one type.
    case 15:
        return "stereo";
    case 18:
        return "cassini";
    case 19:
        return "gnomonic";
    case 20:
        return "millercy";
    case 21:
        return "orthog";
    case 23:
        return "robinson";
    case 24:
        return "sinusoid";
    case 26:
        return "nzmapgrd";
    case 27:
        return "stm";
    // Codes without a case, among them 0, 3 to 6, 16, 17, 22 and 25, give null, so the caller has
    // to handle a transformation that has no type name here.
    default:
        return nullptr;
    }
}

} // namespace geotiff_tables
