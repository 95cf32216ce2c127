// The layout of the server window, kept as data (SUnit1_form.cpp).
#pragma once

#include "forms/form_description.h"

const ketra::forms::TFormDescription& SForm1Description();
