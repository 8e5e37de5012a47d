// A file of the layering check's failing tree: a toolkit header outside its one place.
#pragma once

#include <wx/wx.h>
