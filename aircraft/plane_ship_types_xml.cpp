// The reader of airplane and ship "Properties.XML", the one file of the aircraft that sees
// expat. Every start element goes to the type's handler; end elements do nothing.
#include "aircraft/plane_ship_types.h"

#include <expat.h>

#include <climits>

namespace {

template <typename Type>
void XMLCALL StartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Type*>(userData)->OnXmlElement(name, attributes);
}

void XMLCALL EndElement(void*, const XML_Char*) {}

template <typename Type>
bool Parse(Type& type, const char* text, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return false;
    }
    XML_SetUserData(parser, &type);
    XML_SetElementHandler(parser, StartElement<Type>, EndElement);
    const bool ok = XML_Parse(parser, text != nullptr ? text : "", static_cast<int>(length), 1) !=
                    XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}

}  // namespace

bool ParsePlaneTypeXml(qzAirPlaneType& type, const char* text, size_t length) {
    return Parse(type, text, length);
}

bool ParseShipTypeXml(qzShipType& type, const char* text, size_t length) {
    return Parse(type, text, length);
}
