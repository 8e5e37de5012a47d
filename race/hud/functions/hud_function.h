// What the HUD's element functions share: finding what an answer is about, reading the
// attributes, the element's format, and the command that registers every function.
//
// A HUD menu element names a function in its bindings ("Func"); the menu system sends it a menu
// message (text, value, colour, position, image, enabled, clicked, begin or end of drawing,
// list items) whose parameter list holds the element's attributes, and the function writes its
// answer into the payload. Each function is one object of its class, made and registered by
// LOADRACINGHUDFUNCTIONS (a configuration runs it once; running it again registers nothing new)
// and kept until the program ends. A function keeps nothing per element.
//
//     <Text Key="%d/%d" Func="qzPlayerRaceLap" PlayerIndex="0"/>   <!-- "2/3" -->
//
// The subject of most answers is the entity of the local player "PlayerIndex" (default 0) in the
// running level's player list; the race functions read the level's race rules object. Answers
// never fail loudly: without a level, a player, a car or the race rules the payload stays as the
// element sent it, so the element shows its own text, colour or image. A "PlayerIndex" beyond the
// player list counts as no player.
//
// Decisions:
// - The element's format is its text key translated through the language table; an element
//   without a key has the empty format.
// - Texts built from a format take the format's conversions from the arguments the answer
//   names; the formatter stops at a conversion the arguments do not cover, so a menu author's
//   format can never read past them.
// Main thread only.
#pragma once

#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <initializer_list>

class qzCar;
class qzEngine;
class qzEntity;
class qzEntityCamera;
class qzFinish;
class qzLevelRuntime;

// The running level, or null.
qzLevelRuntime* HUDLevel();
// The entity of player "PlayerIndex", or null.
qzEntity* HUDSubject(const qzPropertyList& parameters);
// The subject when it is a car, else null.
qzCar* HUDCar(const qzPropertyList& parameters);
// The camera of player "PlayerIndex", or null.
qzEntityCamera* HUDCamera(const qzPropertyList& parameters);
// The level's race rules object, or null.
qzFinish* HUDFinish();
// An entity of the running level by id, or null.
qzEntity* HUDEntity(int32_t id);

int32_t IntAttribute(const qzPropertyList& parameters, const char16_t* name, int32_t fallback);
float FloatAttribute(const qzPropertyList& parameters, const char16_t* name, float fallback);
qzSharedString TextAttribute(const qzPropertyList& parameters, const char16_t* name);

// The element's text key through the language table; empty without a key.
qzSharedString ElementFormat(const qzMenuTextMsg& payload);
// The language text of a number.
qzSharedString LanguageNumberText(int32_t number);
// `LerpColorFromText` with the attribute's text; nothing when the attribute is missing.
void LerpColorFromAttribute(qzMenuColorMsg* payload, const char16_t* attribute, float t);

// One argument of an element's format: an integer, a number or a text.
struct qzHUDArg {
    qzHUDArg(int32_t value) : kind(kInt), i(value) {}
    qzHUDArg(double value) : kind(kNumber), d(value) {}
    qzHUDArg(const char16_t* value) : kind(kText), text(value) {}
    enum Kind { kInt, kNumber, kText } kind;
    int32_t i = 0;
    double d = 0.0;
    const char16_t* text = nullptr;
};
// The format with the arguments, conversion by conversion: a number conversion takes an
// integer or a number (converted), "%ls"/"%s" takes a text; the text ends before the first
// conversion that has no fitting argument left (or uses "*" or "%n").
qzSharedString FormatElementText(const qzSharedString& format,
                                 std::initializer_list<qzHUDArg> args);

// Makes one object of every HUD function class, in table order, and registers each under its
// class id (the first registered under an id stays). Answers how many were new.
int32_t LoadRacingHUDFunctions();
// LOADRACINGHUDFUNCTIONS.
void RegisterHUDFunctionCommands(qzEngine& engine);
