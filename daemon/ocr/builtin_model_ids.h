// Resource numbers of the built-in models, shared by the generated .rc file and its reader.
#pragma once

#define QUELORA_RC_DET_MODEL 201
#define QUELORA_RC_CLS_MODEL 202
#define QUELORA_RC_REC_MODEL 203
#define QUELORA_RC_DICTIONARY 204
