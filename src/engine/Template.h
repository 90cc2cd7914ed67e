#pragma once

// Templates and the component registry they build from, in one include.
#include "engine/ComponentRegistry.h"
#include "engine/TemplateStore.h"
