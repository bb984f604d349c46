/*
 * Gives the codec base class its virtual destructor, defined out of line.
 */
#include "formats/formatcodec.h"

FormatCodec::~FormatCodec() = default;
