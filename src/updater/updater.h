// The updater's public face: the update check started when the chrome is ready, and the
// pending update applied at start-up.
#pragma once

#include "updater/apply.h"
#include "updater/check.h"
#include "updater/manifest.h"
#include "updater/options.h"
#include "updater/pending.h"
#include "updater/version.h"
