#pragma once
// The whole GUI glue library.
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/lastdir.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"
#include "ksmguig/status.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vcomm.h"
