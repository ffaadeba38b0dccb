// The WML runtime starts here: the build joins the runtime's modules into one script, in the order
// runtime/CMakeLists.txt gives, and this one runs last.

import {boot} from './wml_runtime_tasks.js';

boot();
