// Python binding of tramwise (placeholder until the entry point lands).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyModuleDef_Slot tramwise_slots[] = {{0, nullptr}};
static PyModuleDef tramwise_def = {PyModuleDef_HEAD_INIT, "tramwise", "", 0, nullptr, tramwise_slots,
                                   nullptr, nullptr, nullptr};
PyMODINIT_FUNC PyInit_tramwise(void) { return PyModuleDef_Init(&tramwise_def); }
