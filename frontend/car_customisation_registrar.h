// The registration of the single-race car customisation functions. Of that family only the
// score screen's function exists so far: `RegisterCarCustomisationFunctions` registers
// `qzWBNScores` (frontend/score_web_client.h) with the login fields it reads
// (frontend/login_fields.h), and says once on the console which functions of the family are
// not available yet. LOADOPTIONS runs it. Later runs register nothing new. Main thread only.
#pragma once

void RegisterCarCustomisationFunctions();
