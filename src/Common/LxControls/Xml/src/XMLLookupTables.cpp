// The character-class table of the parser and the fixed texts of the XML
// unit: error messages and named character references.
#include "XMLLookupTables.h"

#include "LxControls/LxXMLDOM.h"

namespace lx {

namespace {

// One stretch of consecutive code units that share the same class byte. A run holds no start
// position: where it begins follows from the counts of the runs before it. Changing one count
// therefore moves the later runs, and a run that grows has to be balanced by a neighbour that
// shrinks to keep the rest in place.
struct Run {
    // Copied unchanged into each table cell the run covers. BuildTable neither tests nor combines
    // the bits, so a new class value needs no change there.
    BYTE classes;
    // The number of units covered, not the last unit. The signed 16-bit type allows at most 32767;
    // the longest run here, 20902, fits, while a stretch beyond the limit would have to be split
    // into two runs with the same class byte. A count of zero or less adds nothing, because the
    // loop in BuildTable starts at 0 and compares with less-than.
    int16_t count;
};

// XML 1.0 (Second Edition) Appendix B with [2] Char and [4] NameChar,
// per UTF-16 code unit, as runs over the units 0..65533.
const Run CharacterRuns[] = {
    {0x00, 9},    {0x40, 2},     {0x00, 2},  {0x40, 1},    {0x00, 18},   {0x40, 13},  {0xC0, 2},    {0x40, 1},
    {0xC4, 10},   {0xC0, 1},     {0x40, 6},  {0xD1, 26},   {0x40, 4},    {0xC0, 1},   {0x40, 1},    {0xD1, 26},
    {0x40, 60},   {0xE0, 1},     {0x40, 8},  {0xD1, 23},   {0x40, 1},    {0xD1, 31},  {0x40, 1},    {0xD1, 58},
    {0x40, 2},    {0xD1, 11},    {0x40, 2},  {0xD1, 8},    {0x40, 1},    {0xD1, 53},  {0x40, 1},    {0xD1, 68},
    {0x40, 9},    {0xD1, 36},    {0x40, 3},  {0xD1, 2},    {0x40, 4},    {0xD1, 30},  {0x40, 56},   {0xD1, 89},
    {0x40, 18},   {0xD1, 7},     {0x40, 14}, {0xE0, 2},    {0x40, 46},   {0xC2, 70},  {0x40, 26},   {0xC2, 2},
    {0x40, 36},   {0xD1, 1},     {0xE0, 1},  {0xD1, 3},    {0x40, 1},    {0xD1, 1},   {0x40, 1},    {0xD1, 20},
    {0x40, 1},    {0xD1, 44},    {0x40, 1},  {0xD1, 7},    {0x40, 3},    {0xD1, 1},   {0x40, 1},    {0xD1, 1},
    {0x40, 1},    {0xD1, 1},     {0x40, 1},  {0xD1, 1},    {0x40, 1},    {0xD1, 18},  {0x40, 13},   {0xD1, 12},
    {0x40, 1},    {0xD1, 66},    {0x40, 1},  {0xD1, 12},   {0x40, 1},    {0xD1, 36},  {0x40, 1},    {0xC2, 4},
    {0x40, 9},    {0xD1, 53},    {0x40, 2},  {0xD1, 2},    {0x40, 2},    {0xD1, 2},   {0x40, 3},    {0xD1, 28},
    {0x40, 2},    {0xD1, 8},     {0x40, 2},  {0xD1, 2},    {0x40, 55},   {0xD1, 38},  {0x40, 2},    {0xD1, 1},
    {0x40, 7},    {0xD1, 38},    {0x40, 10}, {0xC2, 17},   {0x40, 1},    {0xC2, 23},  {0x40, 1},    {0xC2, 3},
    {0x40, 1},    {0xC2, 1},     {0x40, 1},  {0xC2, 2},    {0x40, 1},    {0xC2, 1},   {0x40, 11},   {0xD1, 27},
    {0x40, 5},    {0xD1, 3},     {0x40, 46}, {0xD1, 26},   {0x40, 5},    {0xE0, 1},   {0xD1, 10},   {0xC2, 8},
    {0x40, 13},   {0xC4, 10},    {0x40, 6},  {0xC2, 1},    {0xD1, 71},   {0x40, 2},   {0xD1, 5},    {0x40, 1},
    {0xD1, 15},   {0x40, 1},     {0xD1, 4},  {0x40, 1},    {0xD1, 1},    {0xC2, 15},  {0xD1, 2},    {0xC2, 2},
    {0x40, 1},    {0xC2, 4},     {0x40, 2},  {0xC4, 10},   {0x40, 519},  {0xC2, 3},   {0x40, 1},    {0xD1, 53},
    {0x40, 2},    {0xC2, 1},     {0xD1, 1},  {0xC2, 16},   {0x40, 3},    {0xC2, 4},   {0x40, 3},    {0xD1, 10},
    {0xC2, 2},    {0x40, 2},     {0xC4, 10}, {0x40, 17},   {0xC2, 3},    {0x40, 1},   {0xD1, 8},    {0x40, 2},
    {0xD1, 2},    {0x40, 2},     {0xD1, 22}, {0x40, 1},    {0xD1, 7},    {0x40, 1},   {0xD1, 1},    {0x40, 3},
    {0xD1, 4},    {0x40, 2},     {0xC2, 1},  {0x40, 1},    {0xC2, 7},    {0x40, 2},   {0xC2, 2},    {0x40, 2},
    {0xC2, 3},    {0x40, 9},     {0xC2, 1},  {0x40, 4},    {0xD1, 2},    {0x40, 1},   {0xD1, 3},    {0xC2, 2},
    {0x40, 2},    {0xC4, 10},    {0xD1, 2},  {0x40, 16},   {0xC2, 1},    {0x40, 2},   {0xD1, 6},    {0x40, 4},
    {0xD1, 2},    {0x40, 2},     {0xD1, 22}, {0x40, 1},    {0xD1, 7},    {0x40, 1},   {0xD1, 2},    {0x40, 1},
    {0xD1, 2},    {0x40, 1},     {0xD1, 2},  {0x40, 2},    {0xC2, 1},    {0x40, 1},   {0xC2, 5},    {0x40, 4},
    {0xC2, 2},    {0x40, 2},     {0xC2, 3},  {0x40, 11},   {0xD1, 4},    {0x40, 1},   {0xD1, 1},    {0x40, 7},
    {0xC4, 10},   {0xC2, 2},     {0xD1, 3},  {0x40, 12},   {0xC2, 3},    {0x40, 1},   {0xD1, 7},    {0x40, 1},
    {0xD1, 1},    {0x40, 1},     {0xD1, 3},  {0x40, 1},    {0xD1, 22},   {0x40, 1},   {0xD1, 7},    {0x40, 1},
    {0xD1, 2},    {0x40, 1},     {0xD1, 5},  {0x40, 2},    {0xC2, 1},    {0xD1, 1},   {0xC2, 8},    {0x40, 1},
    {0xC2, 3},    {0x40, 1},     {0xC2, 3},  {0x40, 18},   {0xD1, 1},    {0x40, 5},   {0xC4, 10},   {0x40, 17},
    {0xC2, 3},    {0x40, 1},     {0xD1, 8},  {0x40, 2},    {0xD1, 2},    {0x40, 2},   {0xD1, 22},   {0x40, 1},
    {0xD1, 7},    {0x40, 1},     {0xD1, 2},  {0x40, 2},    {0xD1, 4},    {0x40, 2},   {0xC2, 1},    {0xD1, 1},
    {0xC2, 6},    {0x40, 3},     {0xC2, 2},  {0x40, 2},    {0xC2, 3},    {0x40, 8},   {0xC2, 2},    {0x40, 4},
    {0xD1, 2},    {0x40, 1},     {0xD1, 3},  {0x40, 4},    {0xC4, 10},   {0x40, 18},  {0xC2, 2},    {0x40, 1},
    {0xD1, 6},    {0x40, 3},     {0xD1, 3},  {0x40, 1},    {0xD1, 4},    {0x40, 3},   {0xD1, 2},    {0x40, 1},
    {0xD1, 1},    {0x40, 1},     {0xD1, 2},  {0x40, 3},    {0xD1, 2},    {0x40, 3},   {0xD1, 3},    {0x40, 3},
    {0xD1, 8},    {0x40, 1},     {0xD1, 3},  {0x40, 4},    {0xC2, 5},    {0x40, 3},   {0xC2, 3},    {0x40, 1},
    {0xC2, 4},    {0x40, 9},     {0xC2, 1},  {0x40, 15},   {0xC4, 9},    {0x40, 17},  {0xC2, 3},    {0x40, 1},
    {0xD1, 8},    {0x40, 1},     {0xD1, 3},  {0x40, 1},    {0xD1, 23},   {0x40, 1},   {0xD1, 10},   {0x40, 1},
    {0xD1, 5},    {0x40, 4},     {0xC2, 7},  {0x40, 1},    {0xC2, 3},    {0x40, 1},   {0xC2, 4},    {0x40, 7},
    {0xC2, 2},    {0x40, 9},     {0xD1, 2},  {0x40, 4},    {0xC4, 10},   {0x40, 18},  {0xC2, 2},    {0x40, 1},
    {0xD1, 8},    {0x40, 1},     {0xD1, 3},  {0x40, 1},    {0xD1, 23},   {0x40, 1},   {0xD1, 10},   {0x40, 1},
    {0xD1, 5},    {0x40, 4},     {0xC2, 7},  {0x40, 1},    {0xC2, 3},    {0x40, 1},   {0xC2, 4},    {0x40, 7},
    {0xC2, 2},    {0x40, 7},     {0xD1, 1},  {0x40, 1},    {0xD1, 2},    {0x40, 4},   {0xC4, 10},   {0x40, 18},
    {0xC2, 2},    {0x40, 1},     {0xD1, 8},  {0x40, 1},    {0xD1, 3},    {0x40, 1},   {0xD1, 23},   {0x40, 1},
    {0xD1, 16},   {0x40, 4},     {0xC2, 6},  {0x40, 2},    {0xC2, 3},    {0x40, 1},   {0xC2, 4},    {0x40, 9},
    {0xC2, 1},    {0x40, 8},     {0xD1, 2},  {0x40, 4},    {0xC4, 10},   {0x40, 145}, {0xD1, 46},   {0x40, 1},
    {0xD1, 1},    {0xC2, 1},     {0xD1, 2},  {0xC2, 7},    {0x40, 5},    {0xD1, 6},   {0xE0, 1},    {0xC2, 8},
    {0x40, 1},    {0xC4, 10},    {0x40, 39}, {0xD1, 2},    {0x40, 1},    {0xD1, 1},   {0x40, 2},    {0xD1, 2},
    {0x40, 1},    {0xD1, 1},     {0x40, 2},  {0xD1, 1},    {0x40, 6},    {0xD1, 4},   {0x40, 1},    {0xD1, 7},
    {0x40, 1},    {0xD1, 3},     {0x40, 1},  {0xD1, 1},    {0x40, 1},    {0xD1, 1},   {0x40, 2},    {0xD1, 2},
    {0x40, 1},    {0xD1, 2},     {0x40, 1},  {0xD1, 1},    {0xC2, 1},    {0xD1, 2},   {0xC2, 6},    {0x40, 1},
    {0xC2, 2},    {0xD1, 1},     {0x40, 2},  {0xD1, 5},    {0x40, 1},    {0xE0, 1},   {0x40, 1},    {0xC2, 6},
    {0x40, 2},    {0xC4, 10},    {0x40, 62}, {0xC2, 2},    {0x40, 6},    {0xC4, 10},  {0x40, 11},   {0xC2, 1},
    {0x40, 1},    {0xC2, 1},     {0x40, 1},  {0xC2, 1},    {0x40, 4},    {0xC2, 2},   {0xD1, 8},    {0x40, 1},
    {0xD1, 33},   {0x40, 7},     {0xC2, 20}, {0x40, 1},    {0xC2, 6},    {0x40, 4},   {0xC2, 6},    {0x40, 1},
    {0xC2, 1},    {0x40, 1},     {0xC2, 21}, {0x40, 3},    {0xC2, 7},    {0x40, 1},   {0xC2, 1},    {0x40, 230},
    {0xD1, 38},   {0x40, 10},    {0xD1, 39}, {0x40, 9},    {0xD1, 1},    {0x40, 1},   {0xD1, 2},    {0x40, 1},
    {0xD1, 3},    {0x40, 1},     {0xD1, 1},  {0x40, 1},    {0xD1, 2},    {0x40, 1},   {0xD1, 5},    {0x40, 41},
    {0xD1, 1},    {0x40, 1},     {0xD1, 1},  {0x40, 1},    {0xD1, 1},    {0x40, 11},  {0xD1, 1},    {0x40, 1},
    {0xD1, 1},    {0x40, 1},     {0xD1, 1},  {0x40, 3},    {0xD1, 2},    {0x40, 3},   {0xD1, 1},    {0x40, 5},
    {0xD1, 3},    {0x40, 1},     {0xD1, 1},  {0x40, 1},    {0xD1, 1},    {0x40, 1},   {0xD1, 1},    {0x40, 1},
    {0xD1, 1},    {0x40, 3},     {0xD1, 2},  {0x40, 3},    {0xD1, 2},    {0x40, 1},   {0xD1, 1},    {0x40, 40},
    {0xD1, 1},    {0x40, 9},     {0xD1, 1},  {0x40, 2},    {0xD1, 1},    {0x40, 2},   {0xD1, 2},    {0x40, 7},
    {0xD1, 2},    {0x40, 1},     {0xD1, 1},  {0x40, 1},    {0xD1, 7},    {0x40, 40},  {0xD1, 1},    {0x40, 4},
    {0xD1, 1},    {0x40, 8},     {0xD1, 1},  {0x40, 3078}, {0xD1, 156},  {0x40, 4},   {0xD1, 90},   {0x40, 6},
    {0xD1, 22},   {0x40, 2},     {0xD1, 6},  {0x40, 2},    {0xD1, 38},   {0x40, 2},   {0xD1, 6},    {0x40, 2},
    {0xD1, 8},    {0x40, 1},     {0xD1, 1},  {0x40, 1},    {0xD1, 1},    {0x40, 1},   {0xD1, 1},    {0x40, 1},
    {0xD1, 31},   {0x40, 2},     {0xD1, 53}, {0x40, 1},    {0xD1, 7},    {0x40, 1},   {0xD1, 1},    {0x40, 3},
    {0xD1, 3},    {0x40, 1},     {0xD1, 7},  {0x40, 3},    {0xD1, 4},    {0x40, 2},   {0xD1, 6},    {0x40, 4},
    {0xD1, 13},   {0x40, 5},     {0xD1, 3},  {0x40, 1},    {0xD1, 7},    {0x40, 211}, {0xC2, 13},   {0x40, 4},
    {0xC2, 1},    {0x40, 68},    {0xD1, 1},  {0x40, 3},    {0xD1, 2},    {0x40, 2},   {0xD1, 1},    {0x40, 81},
    {0xD1, 3},    {0x40, 3714},  {0xE0, 1},  {0x40, 1},    {0xD8, 1},    {0x40, 25},  {0xD8, 9},    {0xC2, 6},
    {0x40, 1},    {0xE0, 5},     {0x40, 11}, {0xD1, 84},   {0x40, 4},    {0xC2, 2},   {0x40, 2},    {0xE0, 2},
    {0x40, 2},    {0xD1, 90},    {0x40, 1},  {0xE0, 3},    {0x40, 6},    {0xD1, 40},  {0x40, 7379}, {0xD8, 20902},
    {0x40, 3162}, {0xD1, 11172}, {0x40, 92}, {0x00, 2048}, {0x40, 8190},
};

// Expands CharacterRuns from left to right into one byte per UTF-16 code unit, so that a lookup is
// a single index instead of a search through the runs. The first runs show the step: {0x00, 9}
// fills units 0 to 8, {0x40, 2} fills 9 and 10, {0x00, 2} fills 11 and 12, and {0x40, 1} fills 13.
// A second call would write the same bytes again, but XMLCharTable makes sure the work is done
// once.
BYTE* BuildTable()
{
    // Static for two reasons: the array must outlive the call, as its address is returned, and
    // static storage starts zeroed, so cells that no run reaches hold 0. With 65536 cells, each
    // possible char16_t value is a valid index, which means a lookup by code unit needs no range
    // check.
    static BYTE table[65536];
    // The next cell to fill. It is declared outside both loops because it carries the position
    // from one run to the next; the inner counter only measures progress within the current run.
    size_t unit = 0;
    // The limit of 65534 makes 65533 the last cell that can be written. Units 65534 and 65535, the
    // noncharacters U+FFFE and U+FFFF, keep the zero from static storage. The limit also protects
    // the array: if the counts added up to more, the surplus would be dropped, and if they added
    // up to less, the remaining units would stay 0. Neither case is reported, so the sum of the
    // counts has to be checked by hand whenever a run is edited.
    for (const Run& run : CharacterRuns)
        for (int i = 0; i < run.count && unit < 65534; ++i) table[unit++] = run.classes;
    return table;
}

} // namespace

// The table is indexed by the numeric value of a code unit: the entry for u'A' is at index 65. An
// index stands for one unit, not one character; a character above U+FFFF consists of two units and
// takes two lookups, so correct pairing cannot be judged from a single entry. The result is never
// null and is the same address on each call, so a caller may keep it, and must not free it.
const BYTE* XMLCharTable()
{
    // The initializer runs on the first call only, and since C++11 the language makes other
    // threads wait until it has finished, so none of them gets a half-filled table from here.
    // Building on demand also lets a static object in another source file call this during its own
    // construction, as CharacterRuns consists of constants and does not depend on the order of
    // initialization. The pointer adds const, so the bytes are read-only for callers.
    static const BYTE* table = BuildTable();
    return table;
}

// The array carries no codes, so a text is identified only by its position: index 0 is the bare
// "%s", index 5 is "Expected token %s found %s." and index 130 is the last. Inserting or removing
// a line in the middle shifts the texts after it. The explicit size makes the compiler reject a
// 132nd entry, but a missing one would compile and leave a null pointer at the end. Texts hold
// from zero to two placeholders, and their order matters: index 67 names the end tag first, then
// the start tag.
const char16_t* const XMLErrorMessages[131] = {
    u"%s",
    u"The value passed in to formatIndex needs to be greater than zero.",
    u"Invalid format string.",
    u"System error: %s.",
    u"Missing equals sign between attribute and attribute value.",
    u"Expected token %s found %s.",
    u"Unexpected token %s.",
    u"A string literal was expected, but no opening quote character was found.",
    u"Incorrect syntax was used in a comment.",
    u"A name started with an invalid character.",
    u"A name contained an invalid character.",
    u"The character \"<\" cannot be used in an attribute value.",
    u"Invalid syntax for an xml declaration.",
    u"An invalid character was found in text content.",
    u"Required white space was missing.",
    u"The character \">\" was expected.",
    u"Invalid character found in DTD.",
    u"An invalid character was found inside a DTD declaration.",
    u"A semi colon character was expected.",
    u"An invalid character was found inside an entity reference.",
    u"Unbalanced parentheses.",
    u"An opening \"[\" character was expected.",
    u"Invalid syntax in a conditional section.",
    u"Internal error: %s",
    u"Whitespace is not allowed at this location.",
    u"End of file reached in invalid state for current encoding.",
    u"Mixed content model cannot contain this character.",
    u"Mixed content model must be defined as zero or more(\"*\").",
    u"Invalid character in content model.",
    u"Missing parenthesis.",
    u"Invalid character found in ATTLIST enumeration.",
    u"Invalid syntax in processing instruction declaration.",
    u"A single or double closing quote character (' or \") is missing.",
    u"Multiple colons are not allowed in a name.",
    u"Invalid character for decimal digit.",
    u"Invalid character for hexadecimal digit.",
    u"Invalid Unicode character value for this platform.",
    u"Expecting white space or \"?\".",
    u"The parser is suspended.",
    u"The parser is stopped.",
    u"End tag was not expected at this location.",
    u"The following tags were not closed: %s.",
    u"Duplicate attribute.",
    u"Only one top level element is allowed in an XML document.",
    u"Invalid character at the top level of the document.",
    u"Invalid XML declaration.",
    u"XML document must have a top level element.",
    u"Unexpected end of file.",
    u"Parameter entities cannot be used inside markup declarations in an internal subset.",
    u"The replacement text for a parameter entity must be properly nested with parenthesized groups.",
    u"The literal string \"]]>\" is not allowed in element content.",
    u"Processing instruction was not closed.",
    u"Element was not closed.",
    u"End element was missing the character \">\".",
    u"A string literal was not closed.",
    u"A comment was not closed.",
    u"A declaration was not closed.",
    u"A markup declaration was not closed.",
    u"A CDATA section was not closed.",
    u"Declaration has an invalid name.",
    u"External ID is invalid.",
    u"An XML element is not allowed inside a DTD.",
    u"The namespace prefix is not allowed to start with the reserved string \"xml\".",
    u"The version attribute is required at this location.",
    u"The encoding attribute is required at this location.",
    u"At least one name is required at this location.",
    u"The specified attribute was not expected at this location. The attribute may be case-sensitive.",
    u"End tag %s does not match the start tag %s.",
    u"System does not support the specified encoding.",
    u"Switch from current encoding to specified encoding not supported.",
    u"NDATA keyword is missing.",
    u"Content model is invalid.",
    u"Invalid type defined in ATTLIST.",
    u"XML space attribute has invalid value. Must specify \"default\" or \"preserve\".",
    u"Multiple names found in attribute value when only one was expected.",
    u"Invalid ATTDEF declaration. Expected #REQUIRED, #IMPLIED, or #FIXED.",
    u"The name \"xml\" is reserved and must be lowercase.",
    u"Conditional sections are not allowed in an internal subset.",
    u"CDATA is not allowed in a DTD.",
    u"The standalone attribute must have the value \"yes\" or \"no\".",
    u"The standalone attribute cannot be used in external entities.",
    u"Cannot have a DOCTYPE declaration in a DTD.",
    u"Reference to an undefined entity.",
    u"Entity reference is resolved to an invalid name character.",
    u"Cannot have a DOCTYPE declaration outside of a prolog.",
    u"Invalid version number.",
    u"Cannot have a DTD declaration outside of a DTD.",
    u"Cannot have multiple DOCTYPE declarations.",
    u"Error processing resource %s.",
    u"This operation can not be performed with a Node of type %s.",
    u"Error opening input file: '%s'.",
    u"Reference to undefined entity %s.",
    u"Entity %s contains an infinite entity reference loop.",
    u"Cannot use the NDATA keyword in a parameter entity declaration.",
    u"Cannot use a general parsed entity '%s' as the value for attribute '%s'.",
    u"Cannot use unparsed entity %s in an entity reference.",
    u"Cannot reference an external general parsed entity %s in an attribute value.",
    u"XML parser stopped by user.",
    u"Error while parsing entity %s. %s.",
    u"Parameter entity must be defined before it is used.",
    u"The same name must not appear more than once in a single mixed-content declaration: %s.",
    u"Entity, EntityRef, PI, Notation names, or NMToken cannot contain a colon.",
    u"The element %s is used but not declared in the DTD/Schema.",
    u"The attribute %s references the ID %s, which is not defined anywhere in the document.",
    u"Error in the default attribute value defined in DTD/Schema.",
    u"Reserved namespace \"%s\" cannot be redeclared.",
    u"Element cannot be empty according to the DTD/Schema.",
    u"Element content is incomplete according to the DTD/Schema.",
    u"The name of the top-most element must match the name of the DOCTYPE declaration.",
    u"Element content is invalid according to the DTD/Schema.",
    u"The attribute %s on this element is not defined in the DTD/Schema.",
    u"Attribute %s has a value which does not match the fixed value defined in the DTD/Schema.",
    u"Attribute %s has an invalid value according to the DTD/Schema.",
    u"Text is not allowed in this element according to the DTD/Schema.",
    u"An attribute declaration cannot contain multiple fixed values: \"%s\".",
    u"The notation %s is already declared.",
    u"The element %s is already declared.",
    u"Reference to undeclared element: %s.",
    u"Reference to undeclared namespace prefix: %s.",
    u"Attribute %s must be a #FIXED attribute.",
    u"Unknown error: %s.",
    u"Required attribute %s is missing.",
    u"Declaration %s contains a reference to undefined notation %s.",
    u"Cannot define multiple ID attributes on the same element.",
    u"An attribute of type ID must have a declared default of #IMPLIED or #REQUIRED.",
    u"The language ID %s is invalid.",
    u"The public ID %s is invalid.",
    u"Expecting: %s.",
    u"Only a default namespace can have an empty URI.",
    u"Could not load %s.",
    u"Unable to save character to %s encoding.",
};

namespace {
// Pairs a reference name with the character it stands for. The name is stored without the
// ampersand and the semicolon, so both have to be stripped before a lookup.
struct NamedReference {
    // Points to a string literal, so it stays valid for the whole run of the program and nothing
    // has to free it. Its case is significant in the first pass of LookupNamedReference.
    const char16_t* name;
    // A single UTF-16 unit is enough, as the largest value in the table is 255. A character above
    // U+FFFF would need a surrogate pair and could not be stored here.
    char16_t value;
};

// Sorted by value, not by name, so a binary search on the name would not work. The order also
// decides the result of the pass that ignores case: capital letters, from 192 to 222, come before
// their small forms, from 224 to 254, so the capital is met first. Moving a small letter ahead of
// its capital would change what a mixed spelling yields.
const NamedReference NamedReferences[] = {
    {u"quot", 34},    {u"amp", 38},     {u"apos", 39},    {u"lt", 60},      {u"gt", 62},      {u"nbsp", 160},
    {u"iexcl", 161},  {u"cent", 162},   {u"pound", 163},  {u"curren", 164}, {u"yen", 165},    {u"brvbar", 166},
    {u"sect", 167},   {u"uml", 168},    {u"copy", 169},   {u"ordf", 170},   {u"laquo", 171},  {u"not", 172},
    {u"shy", 173},    {u"reg", 174},    {u"macr", 175},   {u"deg", 176},    {u"plusmn", 177}, {u"sup2", 178},
    {u"sup3", 179},   {u"acute", 180},  {u"micro", 181},  {u"para", 182},   {u"middot", 183}, {u"cedil", 184},
    {u"sup1", 185},   {u"ordm", 186},   {u"raquo", 187},  {u"frac14", 188}, {u"frac12", 189}, {u"frac34", 190},
    {u"iquest", 191}, {u"Agrave", 192}, {u"Aacute", 193}, {u"Acirc", 194},  {u"Atilde", 195}, {u"Auml", 196},
    {u"Aring", 197},  {u"AElig", 198},  {u"Ccedil", 199}, {u"Egrave", 200}, {u"Eacute", 201}, {u"Ecirc", 202},
    {u"Euml", 203},   {u"Igrave", 204}, {u"Iacute", 205}, {u"Icirc", 206},  {u"Iuml", 207},   {u"ETH", 208},
    {u"Ntilde", 209}, {u"Ograve", 210}, {u"Oacute", 211}, {u"Ocirc", 212},  {u"Otilde", 213}, {u"Ouml", 214},
    {u"times", 215},  {u"Oslash", 216}, {u"Ugrave", 217}, {u"Uacute", 218}, {u"Ucirc", 219},  {u"Uuml", 220},
    {u"Yacute", 221}, {u"THORN", 222},  {u"szlig", 223},  {u"agrave", 224}, {u"aacute", 225}, {u"acirc", 226},
    {u"atilde", 227}, {u"auml", 228},   {u"aring", 229},  {u"aelig", 230},  {u"ccedil", 231}, {u"egrave", 232},
    {u"eacute", 233}, {u"ecirc", 234},  {u"euml", 235},   {u"igrave", 236}, {u"iacute", 237}, {u"icirc", 238},
    {u"iuml", 239},   {u"eth", 240},    {u"ntilde", 241}, {u"ograve", 242}, {u"oacute", 243}, {u"ocirc", 244},
    {u"otilde", 245}, {u"ouml", 246},   {u"divide", 247}, {u"oslash", 248}, {u"ugrave", 249}, {u"uacute", 250},
    {u"ucirc", 251},  {u"uuml", 252},   {u"yacute", 253}, {u"thorn", 254},  {u"yuml", 255},
};
} // namespace

// Scans the table at most twice and hands the character back through value. The exact pass
// compares whole names, so "ampx" is not taken for "amp". For "AMP" no entry is spelled that way,
// and the second pass reaches "amp" and gives 38. For "AGRAVE" neither "Agrave" nor "agrave" is an
// exact match, and the second pass stops at the earlier of the two, giving 192.
bool LookupNamedReference(std::u16string_view name, char16_t& value)
{
    // An exact spelling first: "agrave" and "Agrave" are different letters;
    // other spellings are matched ignoring ASCII case ("AMP" is "&").
    for (const NamedReference& ref : NamedReferences)
        if (name == ref.name) {
            // No spelling occurs twice in the table, so stopping at the first exact hit cannot
            // hide another entry.
            value = ref.value;
            return true;
        }
    // This has to be a loop of its own. If both tests were made in one pass, "agrave" would meet
    // "Agrave" first, match it without regard to case and return 192 instead of 224.
    for (const NamedReference& ref : NamedReferences)
        if (SameNameNoCase(ref.name, name)) {
            // The first entry that matches wins. For a letter with two forms a spelling such as
            // "eTH" therefore gives the capital, 208, while "YUML" gives 255, as the table holds
            // only the small form of that letter.
            value = ref.value;
            return true;
        }
    // On this path value has not been written and keeps whatever the caller had in it, so it may
    // be relied on only after a result of true. No default character is supplied and no error is
    // raised here; how to treat an unknown name is left to the caller.
    return false;
}

} // namespace lx
