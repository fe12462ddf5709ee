#include "qvu/core/QvuExceptions.h"
