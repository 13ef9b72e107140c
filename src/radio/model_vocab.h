/*
 * Gives every text of the model catalogue one definition, used both to recognise a model and to
 * fill its record. The lower-case words and compatible ids are what the classifier compares with,
 * ignoring case, while the other texts of a group are copied into the record. The constants are
 * inline, so all sources share one object each and the group table in model.cpp can keep their
 * addresses. A constant that copies another must stay below it, or it would copy a string not yet
 * constructed. A group needs all eight suffixes, since the table's macro pastes each of them.
 */
#pragma once
// The model vocabulary: band tokens, model words, sub-models, serial prefixes and one group of
// eight texts per radio model. Constants are created in declaration order; a constant whose text
// equals an earlier one is defined as a copy of it.
#include <string>

#include "radio/magic_null.h"

// Band tokens
inline const std::string BAND_900 = "900";
// The band tokens are searched anywhere in a Talvren-line text, which lets display names be
// classified without a model letter: "Talvren 2.4GHz" gives family 12.
inline const std::string BAND_2_4 = "2.4";
inline const std::string BAND_4_9 = "4.9";
inline const std::string BAND_5_8 = "5.8";

// Model words: family prefixes, words tested inside a model text, the variant separator
inline const std::string MODEL_ID_PEL_PLUS = "pel+";
// This and "uhf" decide the family for Pellar texts only. "K41C UHF" contains one too, but its
// "k41" prefix has already settled the branch.
inline const std::string MODEL_ID_VHF = "vhf";
inline const std::string MODEL_ID_UHF = "uhf";
inline const std::string MODEL_ID_TALVREN = "talvren";
// Sends the short display names, such as "Tvn 900", to the same branch as "Talvren 900MHz".
inline const std::string MODEL_ID_TVN = "tvn";
inline const std::string MODEL_ID_LP = "lp";
inline const std::string MODEL_ID_MM = "mm";
// Ends the long display name "Talvren 2.4GHz MIMO", as "mm" ends "K63An-mm" and "Tvn 2.4MM"; all
// three give family 21.
inline const std::string MODEL_ID_MIMO = "mimo";
inline const std::string MODEL_ID_PLUS = "+";
inline const std::string MODEL_ID_K63AA_LP = "k63aa-lp";
inline const std::string MODEL_ID_KAPLO = "kaplo";
inline const std::string MODEL_ID_KPL = "kpl";
inline const std::string MODEL_ID_VEXA = "vexa";
inline const std::string MODEL_ID_VEXA900 = "vexa900";
// Separates the variant from the model, and is also the second character of a serial prefix built
// for a model outside the catalogue.
inline const std::string MODEL_ID_DASH = "-";
// Holds two characters, a backslash and a dash.
inline const std::string MODEL_ID_DASH_RE = "\\-";
// Also the start of "k41e", so a test for this word has to come after the test for the longer one.
inline const std::string MODEL_ID_K41 = "k41";
// "Pel+ VHF" does not begin with this, which is why the classifier tests "pel+" as well.
inline const std::string MODEL_ID_PELLAR_PLUS = "pellar+";
inline const std::string MODEL_ID_K41E = "k41e";
// Serves as branch prefix, base and schema of the Talvren-line groups, so a change here alters
// both matching and the records.
inline const std::string MODEL_ID_K63A = "k63a";
inline const std::string MODEL_ID_K52 = "k52";

// Sub-models
inline const std::string SUB_MODEL_C = "C";
inline const std::string SUB_MODEL_M = "M";
// Used for the Pellar and ONDR groups, and by parse() for a model outside the catalogue.
// MAGIC_NULL stays reserved for a record that was never parsed.
inline const std::string SUB_MODEL_NONE = "";
inline const std::string SUB_MODEL_A = "a";
inline const std::string SUB_MODEL_D = "d";
inline const std::string SUB_MODEL_P = "p";
inline const std::string SUB_MODEL_N = "n";
inline const std::string SUB_MODEL_A_LP = "a-lp";
inline const std::string SUB_MODEL_N_LP = "n-lp";
inline const std::string SUB_MODEL_N_MM = "n-mm";
inline const std::string SUB_MODEL_P_LP = "p-lp";

// Serial prefixes ("X-" belongs to no model group)
inline const std::string SERIAL_PREFIX_C = "C-";
// Shared by K41M, K41MT and K52M, so a serial prefix alone does not identify the family.
inline const std::string SERIAL_PREFIX_M = "M-";
inline const std::string SERIAL_PREFIX_R = "R-";
inline const std::string SERIAL_PREFIX_E = "E-";
inline const std::string SERIAL_PREFIX_Z = "Z-";
inline const std::string SERIAL_PREFIX_X = "X-";

// Model groups: MODEL, BASE, SUB, COMPATIBLE, SCHEMA, DISPLAY, DISPLAY_SHORT, SERIAL_PREFIX
inline const std::string K41C_MODEL = "K41C";
inline const std::string K41C_BASE = MODEL_ID_K41;
inline const std::string K41C_SUB = SUB_MODEL_C;
// Matched as a prefix without regard to case, so "K41C UHF" and "k41c-3" both give family 1, the
// latter with variant "3".
inline const std::string K41C_COMPATIBLE = "k41c";
inline const std::string K41C_SCHEMA = K41C_COMPATIBLE;
inline const std::string K41C_DISPLAY = "K41C UHF";
inline const std::string K41C_DISPLAY_SHORT = K41C_DISPLAY;
inline const std::string K41C_SERIAL_PREFIX = SERIAL_PREFIX_C;

inline const std::string K41M_MODEL = "K41M";
inline const std::string K41M_BASE = MODEL_ID_K41;
inline const std::string K41M_SUB = SUB_MODEL_M;
inline const std::string K41M_COMPATIBLE = "k41m";
inline const std::string K41M_SCHEMA = K41M_COMPATIBLE;
inline const std::string K41M_DISPLAY = "K41M VHF";
inline const std::string K41M_DISPLAY_SHORT = K41M_DISPLAY;
inline const std::string K41M_SERIAL_PREFIX = SERIAL_PREFIX_M;

inline const std::string K41MT_MODEL = "K41MT";
inline const std::string K41MT_BASE = MODEL_ID_K41;
inline const std::string K41MT_SUB = "MT";
// Begins with the whole of "k41m", so the classifier has to try this id before that one.
inline const std::string K41MT_COMPATIBLE = "k41mt";
inline const std::string K41MT_SCHEMA = K41MT_COMPATIBLE;
inline const std::string K41MT_DISPLAY = "K41MT VHF";
inline const std::string K41MT_DISPLAY_SHORT = K41MT_DISPLAY;
inline const std::string K41MT_SERIAL_PREFIX = SERIAL_PREFIX_M;

inline const std::string K41H_MODEL = "K41H";
inline const std::string K41H_BASE = MODEL_ID_K41;
inline const std::string K41H_SUB = "H";
inline const std::string K41H_COMPATIBLE = "k41h";
inline const std::string K41H_SCHEMA = K41H_COMPATIBLE;
inline const std::string K41H_DISPLAY = "K41H VHF";
inline const std::string K41H_DISPLAY_SHORT = K41H_DISPLAY;
inline const std::string K41H_SERIAL_PREFIX = "H-";

inline const std::string PELLAR_VHF_MODEL = "Pellar+VHF";
inline const std::string PELLAR_VHF_BASE = MODEL_ID_PELLAR_PLUS;
inline const std::string PELLAR_VHF_SUB = SUB_MODEL_NONE;
inline const std::string PELLAR_VHF_COMPATIBLE = "pellar+vhf";
inline const std::string PELLAR_VHF_SCHEMA = PELLAR_VHF_COMPATIBLE;
inline const std::string PELLAR_VHF_DISPLAY = "Pellar+ VHF";
// The short name keeps the band word, without which pellar_family() would return 0.
inline const std::string PELLAR_VHF_DISPLAY_SHORT = "Pel+ VHF";
inline const std::string PELLAR_VHF_SERIAL_PREFIX = SERIAL_PREFIX_R;

inline const std::string PELLAR_UHF_MODEL = "Pellar+UHF";
inline const std::string PELLAR_UHF_BASE = MODEL_ID_PELLAR_PLUS;
inline const std::string PELLAR_UHF_SUB = SUB_MODEL_NONE;
inline const std::string PELLAR_UHF_COMPATIBLE = "pellar+uhf";
inline const std::string PELLAR_UHF_SCHEMA = PELLAR_UHF_COMPATIBLE;
inline const std::string PELLAR_UHF_DISPLAY = "Pellar+ UHF";
inline const std::string PELLAR_UHF_DISPLAY_SHORT = "Pel+ UHF";
inline const std::string PELLAR_UHF_SERIAL_PREFIX = SERIAL_PREFIX_R;

inline const std::string K41EG_MODEL = "K41Eg";
inline const std::string K41EG_BASE = MODEL_ID_K41E;
inline const std::string K41EG_SUB = "g";
inline const std::string K41EG_COMPATIBLE = "k41eg";
inline const std::string K41EG_SCHEMA = K41EG_COMPATIBLE;
inline const std::string K41EG_DISPLAY = "K41Eg 2.4GHz";
inline const std::string K41EG_DISPLAY_SHORT = "K41Eg 2.4";
inline const std::string K41EG_SERIAL_PREFIX = SERIAL_PREFIX_E;

// Compatible with the plain K41Eg, but with a schema of its own.
inline const std::string K41EG_LP_MODEL = "K41Eg-lp";
inline const std::string K41EG_LP_BASE = MODEL_ID_K41E;
inline const std::string K41EG_LP_SUB = "g-lp";
// Parsing this id again does not lead back here: "K41Eg-lp" is family 7 and yields "k41eg", which
// by itself is family 6.
inline const std::string K41EG_LP_COMPATIBLE = K41EG_COMPATIBLE;
inline const std::string K41EG_LP_SCHEMA = "k41eg-lp";
// The closing "LP" is what makes this display name family 7; without it the text equals the plain
// K41Eg name and gives 6.
inline const std::string K41EG_LP_DISPLAY = "K41Eg 2.4GHz LP";
inline const std::string K41EG_LP_DISPLAY_SHORT = "K41Eg 2.4 LP";
inline const std::string K41EG_LP_SERIAL_PREFIX = SERIAL_PREFIX_E;

inline const std::string K41ED_MODEL = "K41Ed";
inline const std::string K41ED_BASE = MODEL_ID_K41E;
inline const std::string K41ED_SUB = SUB_MODEL_D;
inline const std::string K41ED_COMPATIBLE = "k41ed";
inline const std::string K41ED_SCHEMA = K41ED_COMPATIBLE;
inline const std::string K41ED_DISPLAY = "K41Ed 900MHz";
inline const std::string K41ED_DISPLAY_SHORT = "K41Ed 900";
inline const std::string K41ED_SERIAL_PREFIX = SERIAL_PREFIX_E;

inline const std::string K41EP_MODEL = "K41Ep";
inline const std::string K41EP_BASE = MODEL_ID_K41E;
inline const std::string K41EP_SUB = SUB_MODEL_P;
inline const std::string K41EP_COMPATIBLE = "k41ep";
inline const std::string K41EP_SCHEMA = K41EP_COMPATIBLE;
inline const std::string K41EP_DISPLAY = "K41Ep 4.9GHz";
inline const std::string K41EP_DISPLAY_SHORT = "K41Ep 4.9";
inline const std::string K41EP_SERIAL_PREFIX = SERIAL_PREFIX_E;

inline const std::string K41ES_MODEL = "K41Es";
inline const std::string K41ES_BASE = MODEL_ID_K41E;
inline const std::string K41ES_SUB = "s";
inline const std::string K41ES_COMPATIBLE = "k41es";
inline const std::string K41ES_SCHEMA = K41ES_COMPATIBLE;
// K41Ed shows 900MHz as well, so the letter after "K41E" tells the two apart, not the band.
inline const std::string K41ES_DISPLAY = "K41Es 900MHz";
inline const std::string K41ES_DISPLAY_SHORT = "K41Es 900";
inline const std::string K41ES_SERIAL_PREFIX = SERIAL_PREFIX_E;

inline const std::string K41EA_MODEL = "K41Ea";
inline const std::string K41EA_BASE = MODEL_ID_K41E;
inline const std::string K41EA_SUB = SUB_MODEL_A;
inline const std::string K41EA_COMPATIBLE = "k41ea";
inline const std::string K41EA_SCHEMA = K41EA_COMPATIBLE;
inline const std::string K41EA_DISPLAY = "K41Ea 5.8GHz";
inline const std::string K41EA_DISPLAY_SHORT = "K41Ea 5.8";
inline const std::string K41EA_SERIAL_PREFIX = SERIAL_PREFIX_E;

// Every Talvren-line group shares the one schema "k63a".
inline const std::string K63AN_MODEL = "K63An";
inline const std::string K63AN_BASE = MODEL_ID_K63A;
inline const std::string K63AN_SUB = SUB_MODEL_N;
inline const std::string K63AN_COMPATIBLE = "k63an";
inline const std::string K63AN_SCHEMA = MODEL_ID_K63A;
inline const std::string K63AN_DISPLAY = "Talvren 2.4GHz";
inline const std::string K63AN_DISPLAY_SHORT = "Tvn 2.4";
inline const std::string K63AN_SERIAL_PREFIX = SERIAL_PREFIX_Z;

inline const std::string K63AD_MODEL = "K63Ad";
inline const std::string K63AD_BASE = MODEL_ID_K63A;
inline const std::string K63AD_SUB = SUB_MODEL_D;
inline const std::string K63AD_COMPATIBLE = "k63ad";
inline const std::string K63AD_SCHEMA = MODEL_ID_K63A;
// Has no model letter, so "900" inside it is what leads to family 13.
inline const std::string K63AD_DISPLAY = "Talvren 900MHz";
inline const std::string K63AD_DISPLAY_SHORT = "Tvn 900";
inline const std::string K63AD_SERIAL_PREFIX = SERIAL_PREFIX_Z;

inline const std::string K63AP_MODEL = "K63Ap";
inline const std::string K63AP_BASE = MODEL_ID_K63A;
inline const std::string K63AP_SUB = SUB_MODEL_P;
inline const std::string K63AP_COMPATIBLE = "k63ap";
inline const std::string K63AP_SCHEMA = MODEL_ID_K63A;
inline const std::string K63AP_DISPLAY = "Talvren 4.9GHz";
inline const std::string K63AP_DISPLAY_SHORT = "Tvn 4.9";
inline const std::string K63AP_SERIAL_PREFIX = SERIAL_PREFIX_Z;

// Stands here, away from the other model words, but still above K63AA_LP_COMPATIBLE, which copies
// it.
inline const std::string MODEL_ID_K63AA = "k63aa";

// Compatible with "k63aa", not with "k63aa-lp".
inline const std::string K63AA_LP_MODEL = "K63Aa-lp";
inline const std::string K63AA_LP_BASE = MODEL_ID_K63A;
inline const std::string K63AA_LP_SUB = SUB_MODEL_A_LP;
inline const std::string K63AA_LP_COMPATIBLE = MODEL_ID_K63AA;
inline const std::string K63AA_LP_SCHEMA = MODEL_ID_K63A;
// Says nothing of "lp"; the classifier reaches family 15 from this name through "5.8".
inline const std::string K63AA_LP_DISPLAY = "Talvren 5.8GHz";
inline const std::string K63AA_LP_DISPLAY_SHORT = "Tvn 5.8";
inline const std::string K63AA_LP_SERIAL_PREFIX = SERIAL_PREFIX_Z;

// Lower case, unlike the model text of the other groups, so parsing "VEXA900" stores "vexa900" in
// model and keeps the original spelling in model_raw only.
inline const std::string VEXA900_MODEL = MODEL_ID_VEXA900;
inline const std::string VEXA900_BASE = MODEL_ID_VEXA900;
inline const std::string VEXA900_SUB = "9";
inline const std::string VEXA900_COMPATIBLE = MODEL_ID_VEXA900;
inline const std::string VEXA900_SCHEMA = MODEL_ID_VEXA900;
// The space keeps this from beginning with "vexa900", so model.cpp tests a lower-case copy of this
// name; the two must be changed together.
inline const std::string VEXA900_DISPLAY = "Vexa 900MHz";
inline const std::string VEXA900_DISPLAY_SHORT = "Vexa 900";
inline const std::string VEXA900_SERIAL_PREFIX = "D-";

inline const std::string K52C_MODEL = "K52C";
inline const std::string K52C_BASE = MODEL_ID_K52;
inline const std::string K52C_SUB = SUB_MODEL_C;
inline const std::string K52C_COMPATIBLE = "k52c";
// Both K52 groups use the base as their schema, where K41C and K41M each use their own compatible
// id.
inline const std::string K52C_SCHEMA = MODEL_ID_K52;
inline const std::string K52C_DISPLAY = "K52C UHF";
inline const std::string K52C_DISPLAY_SHORT = K52C_DISPLAY;
inline const std::string K52C_SERIAL_PREFIX = SERIAL_PREFIX_C;

inline const std::string K52M_MODEL = "K52M";
inline const std::string K52M_BASE = MODEL_ID_K52;
inline const std::string K52M_SUB = SUB_MODEL_M;
inline const std::string K52M_COMPATIBLE = "k52m";
inline const std::string K52M_SCHEMA = MODEL_ID_K52;
inline const std::string K52M_DISPLAY = "K52M VHF";
inline const std::string K52M_DISPLAY_SHORT = K52M_DISPLAY;
inline const std::string K52M_SERIAL_PREFIX = SERIAL_PREFIX_M;

inline const std::string ONDR_MODEL = "ONDR";
// Also the prefix the classifier tests. It begins both "ONDR" and the display name "Ondralux", so
// one test covers both and gives family 19.
inline const std::string ONDR_BASE = "ondr";
inline const std::string ONDR_SUB = SUB_MODEL_NONE;
inline const std::string ONDR_COMPATIBLE = ONDR_BASE;
inline const std::string ONDR_SCHEMA = ONDR_BASE;
inline const std::string ONDR_DISPLAY = "Ondralux";
inline const std::string ONDR_DISPLAY_SHORT = ONDR_DISPLAY;
inline const std::string ONDR_SERIAL_PREFIX = "A-";

inline const std::string K63AN_MM_MODEL = "K63An-mm";
inline const std::string K63AN_MM_BASE = MODEL_ID_K63A;
inline const std::string K63AN_MM_SUB = SUB_MODEL_N_MM;
// Shared with the plain K63An, so parsing this id again gives family 12 rather than 21.
inline const std::string K63AN_MM_COMPATIBLE = K63AN_COMPATIBLE;
inline const std::string K63AN_MM_SCHEMA = MODEL_ID_K63A;
inline const std::string K63AN_MM_DISPLAY = "Talvren 2.4GHz MIMO";
// Without a dash this spelling has no variant, whereas "K63An-mm" gives the same family with
// variant "mm".
inline const std::string K63AN_MM_DISPLAY_SHORT = "Tvn 2.4MM";
inline const std::string K63AN_MM_SERIAL_PREFIX = SERIAL_PREFIX_Z;
