// The Python module tramwise: module initialisation and validate().
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/merge_delta.hpp"
#include "config/validator_config.hpp"
#include "core/i18n/translator.hpp"
#include "core/internal_error.hpp"
#include "core/result.hpp"
#include "core/result_chunks.hpp"
#include "core/result_text.hpp"
#include "core/text_chunks.hpp"
#include "pipeline/driver/driver.hpp"
#include "platform/memory_release.hpp"
#include "platform/worker_pool.hpp"

namespace tramwise {
namespace {

using gtfs_core::result::ValidateResult;

// Name given to module_def; it must agree with the PyInit_tramwise entry point at the end of the
// file, which Python finds by the module's name.
constexpr const char* kModuleName = "tramwise";
constexpr const char* kVersion = "0.16.0";
// Read by set_quiet_default with getenv, and written only when absent, so any value the user set
// beforehand stays, even an empty one.
constexpr const char* kQuietVariable = "GTFS_QUIET";
constexpr const char* kQuietDefault = "1";
// Dotted name of the exception class made in exec_module: the part before the last dot becomes its
// __module__, the rest its __name__.
constexpr const char* kInternalErrorName = "tramwise.InternalError";
constexpr const char* kInternalErrorAttr = "InternalError";
// 4294967295, the largest uint32, which is the type validate() passes on as today; convert_today
// refuses anything above it with OverflowError.
constexpr long long kMaxToday = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kDefaultConfigJson = "{}";
constexpr std::string_view kDefaultLanguage = "en";
// The only lang values validate() accepts, compared byte for byte, so "EN" or "en-US" fail. The
// error message in validate() and the docstring spell this list out by hand, so all three must
// change together.
constexpr std::array<std::string_view, 4> kLanguages = {"tr", "en", "ja", "fr"};
constexpr std::string_view kNumpyModule = "numpy";
// Compared with the type's __name__ once its __module__ is "numpy"; either spelling of the NumPy
// boolean scalar type is accepted.
constexpr std::array<std::string_view, 2> kNumpyBoolNames = {"bool_", "bool"};
// Free heap a call leaves in place for the next one; beyond it the free
// memory goes back to the system.
constexpr std::size_t kFreeHeapKeptBytes = std::size_t{256} << 20;

// Per-module state, which Python allocates with sizeof(ModuleState) bytes as module_def declares.
// It holds the one strong reference the module keeps to its InternalError class.
struct ModuleState {
  PyObject* internal_error = nullptr;
};

// Returns this module's state block; traverse_module and clear_module guard against a null result.
ModuleState* state_of(PyObject* module) {
  return static_cast<ModuleState*>(PyModule_GetState(module));
}

// ---------------------------------------------------------------------------
// Argument conversion. Each failure keeps its exception class and message and
// gets a note naming the argument.

// The exception being raised, taken off the thread state (a new reference).
PyObject* take_raised_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  // Returns the exception as a new reference and clears the error indicator, or null when none is
  // set.
  return PyErr_GetRaisedException();
#else
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // PyErr_Fetch hands over three new references and clears the indicator; the value may still be
  // unnormalized, for example a bare string or null.
  PyErr_Fetch(&type, &value, &traceback);
  // Normalization makes the value an exception instance, so everything else can be read from that
  // one object.
  PyErr_NormalizeException(&type, &value, &traceback);
  // The traceback is attached to the instance so that dropping the separate reference below loses
  // nothing.
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
#endif
}

// Raises an exception taken with take_raised_exception again (steals the reference).
void restore_raised_exception(PyObject* exception) {
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception);
#else
  // With nothing taken there is nothing to raise again, and the indicator stays clear.
  if (exception == nullptr) return;
  // PyErr_Restore steals all three references: a new one to the type, the caller's to the
  // exception, and the new one PyException_GetTraceback returns.
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception))), exception,
                PyException_GetTraceback(exception));
#endif
}

// Adds a note to the exception being raised.
void add_argument_note(const char* argument) {
  // Python code cannot be called while an error is set, so the exception is taken off the thread
  // state before add_note runs.
  PyObject* exception = take_raised_exception();
  if (exception == nullptr) return;
  PyObject* note = PyUnicode_FromFormat("while converting argument '%s' of validate()", argument);
  // When the note text could not be made, added stays null and the failure path below applies.
  PyObject* added = note ? PyObject_CallMethod(exception, "add_note", "O", note) : nullptr;
  // A note that cannot be added must not replace the original error.
  if (added == nullptr) PyErr_Clear();
  Py_XDECREF(added);
  Py_XDECREF(note);
  // The original exception becomes the raised one again, carrying the note when adding it worked;
  // this consumes the reference taken above.
  restore_raised_exception(exception);
}

bool fail_with_note(const char* argument) {
  add_argument_note(argument);
  return false;
}

bool raise_wrong_type(const char* argument, PyObject* obj, const char* expected) {
  // The "got" part is the type's tp_name cut at 200 characters; a bytearray feed, for example,
  // gives "expected bytes, got bytearray".
  PyErr_Format(PyExc_TypeError, "expected %s, got %.200s", expected, Py_TYPE(obj)->tp_name);
  return fail_with_note(argument);
}

bool convert_feed(PyObject* obj, std::span<const std::uint8_t>& out) {
  // PyBytes_Check also accepts subclasses of bytes; bytearray and memoryview fail it.
  if (!PyBytes_Check(obj)) return raise_wrong_type("feed", obj, "bytes");
  // The span points into the bytes object's own buffer without copying; the argument tuple keeps
  // the object alive for the whole call.
  out = {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(obj)),
         static_cast<std::size_t>(PyBytes_GET_SIZE(obj))};
  return true;
}

bool convert_today(PyObject* obj, std::uint32_t& out) {
  // An int or int subclass is used directly, taken as a new reference so the DECREF below applies
  // to both paths. Anything else goes through __index__, so a float raises TypeError here.
  PyObject* integer = PyLong_Check(obj) ? Py_NewRef(obj) : PyNumber_Index(obj);
  if (integer == nullptr) return fail_with_note("today");
  // Values beyond the long long range make PyLong_AsLongLong raise OverflowError and return -1.
  const long long value = PyLong_AsLongLong(integer);
  Py_DECREF(integer);
  // -1 is also a valid result, so only a set error marks failure; a real -1 falls through to the
  // negative check.
  if (value == -1 && PyErr_Occurred()) return fail_with_note("today");
  if (value < 0) {
    PyErr_SetString(PyExc_OverflowError, "number too small to fit in target type");
    return fail_with_note("today");
  }
  // Example: 4294967296 is one above kMaxToday and is refused, while 4294967295 is stored as it
  // is.
  if (value > kMaxToday) {
    PyErr_SetString(PyExc_OverflowError, "number too large to fit in target type");
    return fail_with_note("today");
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool convert_text(PyObject* obj, const char* argument, std::string_view& out) {
  if (!PyUnicode_Check(obj)) return raise_wrong_type(argument, obj, "str");
  Py_ssize_t size = 0;
  // The UTF-8 buffer is cached on the str object and owned by it, so the view stays valid while
  // the argument lives. A str holding a lone surrogate cannot be encoded, and the call returns
  // null.
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  if (data == nullptr) return fail_with_note(argument);
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

// The text attribute name of the type, or nothing.
std::optional<std::string> type_attribute(PyObject* obj, const char* name) {
  // The attribute is looked up on the type, not on the instance, so an instance attribute of the
  // same name has no effect.
  PyObject* value = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), name);
  if (value == nullptr) {
    // A missing attribute counts as no match, not as an error.
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<std::string> text;
  // An attribute that is not a str also yields nothing.
  if (PyUnicode_Check(value)) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(value, &size))
      text.emplace(data, static_cast<std::size_t>(size));
    else
      PyErr_Clear();
  }
  Py_DECREF(value);
  return text;
}

// A NumPy boolean scalar: a type named "bool_" or "bool" of module "numpy".
std::optional<std::string> numpy_bool_type_name(PyObject* obj) {
  // A missing __module__ compares unequal to "numpy", so the function returns nothing before it
  // looks up __name__.
  if (type_attribute(obj, "__module__") != kNumpyModule) return std::nullopt;
  auto name = type_attribute(obj, "__name__");
  if (!name) return std::nullopt;
  for (const auto candidate : kNumpyBoolNames)
    if (*name == candidate) return name;
  return std::nullopt;
}

bool convert_flag(PyObject* obj, bool& out) {
  // Only the two bool singletons pass without further work. Because they are checked by identity,
  // the int 1 is refused with TypeError.
  if (obj == Py_True || obj == Py_False) {
    out = obj == Py_True;
    return true;
  }
  // A NumPy boolean scalar is the one other kind accepted; its truth value is read through the
  // type's nb_bool slot.
  const auto numpy_name = numpy_bool_type_name(obj);
  if (!numpy_name) return raise_wrong_type("include_name_index", obj, "bool");
  const PyNumberMethods* number = Py_TYPE(obj)->tp_as_number;
  // The error text names the NumPy type as found, for example bool_.
  if (number == nullptr || number->nb_bool == nullptr) {
    PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion",
                 numpy_name->c_str());
    return fail_with_note("include_name_index");
  }
  const int truth = number->nb_bool(obj);
  // A negative result means nb_bool raised; that exception is kept and gets the note.
  if (truth < 0) return fail_with_note("include_name_index");
  out = truth != 0;
  return true;
}

// ---------------------------------------------------------------------------

PyObject* raise_internal_error(PyObject* module, const char* what) {
  // Raises the module's own InternalError class, taken from the module state.
  PyErr_SetString(state_of(module)->internal_error, what);
  return nullptr;
}

PyObject* raise_invalid_result_text() {
  PyErr_SetString(PyExc_RuntimeError, "failed to serialize result: invalid UTF-8 in the result");
  return nullptr;
}

// A Python string made for the whole text, filled a part at a time at known
// character offsets (from several threads at once for disjoint ranges).
struct StringFill {
  // New reference from PyUnicode_New; outcome_to_python owns it and drops it on every failure
  // path.
  PyObject* text = nullptr;
  void* data = nullptr;
  // Bytes per character, 1, 2 or 4: the kind PyUnicode_New chose from the widest character.
  unsigned width = 1;
  std::size_t length = 0;

  std::optional<std::size_t> place(std::size_t offset, std::size_t room,
                                   std::string_view part) const {
    if (offset > length) return std::nullopt;
    // The character offset times width gives the byte address, and room is clipped to the
    // characters left. For example, length 10, offset 8 and room 5 give 2.
    return gtfs_core::result_text::place_utf8(part, static_cast<char*>(data) + offset * width,
                                              width, std::min(room, length - offset));
  }
};

// The outcome's text as one Python string: written once as measured chunks
// (the notices a block at a time on the worker pool, translated as they go,
// each block freed once written), then the chunks are placed into a string
// of their joined length and width, each freed once placed.
PyObject* outcome_to_python(ValidateResult& outcome,
                            const gtfs_core::i18n::Translator* translator) {
  namespace text = gtfs_core::result_text;
  namespace chunks_of = gtfs_core::text_chunks;
  // A fatal outcome is translated in place before chunking, so its chunks carry the translated
  // text.
  if (auto* fatal = std::get_if<gtfs_core::result::FatalError>(&outcome); fatal && translator)
    translator->translate_fatal(*fatal);

  chunks_of::Chunks chunks = gtfs_core::result::outcome_chunks(outcome, translator);
  // The total gives the joined length in characters and the widest lead; the lead sets the
  // string's maximum character, and so its kind.
  const text::TextShape shape = chunks_of::total(chunks);
  PyObject* made = PyUnicode_New(static_cast<Py_ssize_t>(shape.length),
                                 static_cast<Py_UCS4>(text::max_char_of(shape.widest_lead)));
  // PyUnicode_New sets MemoryError on failure; returning null passes that error on, and run()
  // still resets the outcome.
  if (made == nullptr) return nullptr;
  const StringFill fill{.text = made,
                        .data = PyUnicode_DATA(made),
                        .width = static_cast<unsigned>(PyUnicode_KIND(made)),
                        .length = shape.length};
  const auto place = [&](std::size_t offset, std::size_t room, std::string_view part) {
    return fill.place(offset, room, part);
  };
  // Set by the second step from the result of place_and_free.
  bool whole = false;
  // The outcome, its notices emptied, is freed while the chunks are placed.
  const std::function<void()> steps[] = {[&] { outcome = ValidateResult{}; },
                                         [&] { whole = chunks_of::place_and_free(chunks, place); }};
  try {
    // run_all runs both steps of the array; the first only resets outcome, and the second only
    // touches the chunks and the string.
    gtfs_platform::worker_pool::run_all(steps);
  } catch (...) {
    // Drops the partly filled string before the exception goes on to run(), which turns a
    // std::exception into RuntimeError.
    Py_DECREF(made);
    throw;
  }
  // A string that was not wholly filled is never returned.
  if (!whole) {
    Py_DECREF(made);
    return raise_invalid_result_text();
  }
  return made;
}

PyObject* run(std::span<const std::uint8_t> feed, std::uint32_t today, std::string_view config_json,
              bool include_name_index, std::string_view lang) {
  // The dictionaries of the output language are parsed anew on every call,
  // before the settings are merged; "tr" needs none.
  const auto loaded = gtfs_core::i18n::load_translator(lang);
  // A dictionary that fails to load becomes RuntimeError with the loader's message.
  if (const auto* error = std::get_if<std::string>(&loaded)) {
    PyErr_SetString(PyExc_RuntimeError, error->c_str());
    return nullptr;
  }
  // Empty for a language without a dictionary; null is then passed as the translator below.
  const auto& translator = std::get<std::optional<gtfs_core::i18n::Translator>>(loaded);

  // The settings start from a default ValidatorConfig on every call, so nothing carries over
  // between calls.
  auto merged = gtfs_config::merge_delta(gtfs_config::ValidatorConfig{}, config_json);
  if (auto* error = std::get_if<std::string>(&merged)) {
    PyObject* message =
        PyUnicode_DecodeUTF8(error->data(), static_cast<Py_ssize_t>(error->size()), "replace");
    if (message != nullptr) {
      PyErr_SetObject(PyExc_ValueError, message);
      Py_DECREF(message);
    }
    return nullptr;
  }
  const auto& config = std::get<gtfs_config::ValidatorConfig>(merged);

  // Without include_name_index the driver leaves the name index empty.
  ValidateResult outcome =
      gtfs_pipeline::validate_bytes_inspected(feed, config, today, include_name_index);

  // Notices are translated as they are written, so their translated texts
  // replace the built-in ones instead of being held beside them.
  PyObject* text = nullptr;
  try {
    // A null result with a Python error set, such as MemoryError, passes straight through; only
    // C++ exceptions are caught below.
    text = outcome_to_python(outcome, translator ? &*translator : nullptr);
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "failed to serialize result: %s", e.what());
    return nullptr;
  }
  // Reset again because outcome_to_python can return before its clearing step has run, for example
  // when PyUnicode_New fails.
  outcome = ValidateResult{};
  // Runs after the outcome and the chunks are freed, so the memory they held counts as free; up to
  // 256 MiB of free heap is kept for the next call.
  gtfs_platform::release_free_memory_above(kFreeHeapKeptBytes);
  return text;
}

PyObject* validate(PyObject* module, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"feed", "today", "config_json", "include_name_index",
                                   "lang", nullptr};
  PyObject *feed_obj = nullptr, *today_obj = nullptr, *config_obj = nullptr, *flag_obj = nullptr,
           *lang_obj = nullptr;
  // feed and today are required and the rest are optional; a missing, duplicated or extra argument
  // is rejected here, by the parser itself.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:validate", const_cast<char**>(keywords),
                                   &feed_obj, &today_obj, &config_obj, &flag_obj, &lang_obj))
    return nullptr;

  std::span<const std::uint8_t> feed;
  std::uint32_t today = 0;
  // A default stays in place only when its argument is omitted. Passing None is not omission and
  // fails conversion with TypeError.
  std::string_view config_json = kDefaultConfigJson;
  bool include_name_index = false;
  std::string_view lang = kDefaultLanguage;
  // The order of conversion decides which error is reported when several arguments are wrong:
  // feed, today, config_json, include_name_index, then lang.
  if (!convert_feed(feed_obj, feed) || !convert_today(today_obj, today)) return nullptr;
  if (config_obj != nullptr && !convert_text(config_obj, "config_json", config_json))
    return nullptr;
  if (flag_obj != nullptr && !convert_flag(flag_obj, include_name_index)) return nullptr;
  if (lang_obj != nullptr && !convert_text(lang_obj, "lang", lang)) return nullptr;

  bool known_language = false;
  // Plain string_view equality, so a match must be exact in case and length.
  for (const auto code : kLanguages) known_language = known_language || lang == code;
  if (!known_language) {
    // Only a given text can be unknown: the default is known.
    PyErr_Format(PyExc_ValueError, "unknown language '%U'; expected tr, en, ja or fr", lang_obj);
    return nullptr;
  }

  // Any C++ exception leaving the run becomes InternalError; a std::exception keeps its what()
  // text.
  try {
    return run(feed, today, config_json, include_name_index, lang);
  } catch (const std::exception& e) {
    return raise_internal_error(module, e.what());
  } catch (...) {
    return raise_internal_error(module, "unknown internal error");
  }
}

// The first lines are the text signature that inspect.signature() reads.
PyDoc_STRVAR(validate_doc,
             "validate(feed, today, config_json=\"{}\", include_name_index=False, lang=\"en\")\n"
             "--\n"
             "\n"
             "Validate one GTFS ZIP buffer using the shared validation pipeline.\n"
             "\n"
             "Arguments:\n"
             "  feed: the whole feed as the bytes of a ZIP archive (bytes or a subclass;\n"
             "      bytearray and memoryview are refused). It is read in place.\n"
             "  today: the reference date as an integer YYYYMMDD, 0 for none; an int or\n"
             "      an object with __index__, from 0 to 4294967295.\n"
             "  config_json: a JSON object whose members override the default settings\n"
             "      (39 keys, listed in the README with types, defaults and ranges).\n"
             "  include_name_index: also return the name index used by map views\n"
             "      (True or False; a NumPy boolean is accepted too).\n"
             "  lang: language of titles, messages and remediations: \"tr\" (the\n"
             "      built-in Turkish texts), \"en\", \"ja\" or \"fr\".\n"
             "\n"
             "Returns:\n"
             "  One compact JSON text. {\"Ok\": result} for a finished run: the result has\n"
             "  the members validation_status, partial (only when PARTIAL), notices,\n"
             "  reports, metrics, name_index, capped_totals, agency_breakdown and\n"
             "  feed_summary. {\"Fatal\": {\"code\", \"message\", \"params\"}} when the\n"
             "  archive cannot be opened or exceeds its limits, or the settings disable a\n"
             "  rule that cannot be disabled; a fatal outcome is returned, not raised.\n"
             "\n"
             "Raises:\n"
             "  TypeError: a missing or wrongly typed argument (None is never accepted\n"
             "      in place of a default); a note names the argument.\n"
             "  OverflowError: today below 0 or above 4294967295.\n"
             "  ValueError: an unknown language, or a settings error (the validator's\n"
             "      own Turkish message).\n"
             "  RuntimeError: an embedded dictionary cannot be read or the result cannot\n"
             "      be written.\n"
             "  tramwise.InternalError: a fault inside the validator (a broken invariant,\n"
             "      memory running out). It derives from BaseException, so\n"
             "      `except Exception` does not catch it.\n"
             "\n"
             "The call holds the interpreter lock until it returns.");

PyDoc_STRVAR(module_doc,
             "Validation and analysis of GTFS public-transport feeds.\n"
             "\n"
             "validate() checks one feed given as the bytes of a ZIP archive and returns\n"
             "its findings, report sets, scores, metrics and feed summary as one JSON\n"
             "text; help(tramwise.validate) describes the arguments, the result and the\n"
             "exceptions. InternalError, raised only for a fault inside the validator,\n"
             "derives from BaseException rather than Exception.\n"
             "\n"
             "Importing the module sets the environment variable GTFS_QUIET to \"1\" unless\n"
             "it is already set; remove it to see the per-stage timing lines on standard\n"
             "error.");

// The cast through void(*)() turns the three-argument function into a PyCFunction; METH_KEYWORDS
// makes Python pass the keyword dict as the third argument.
PyMethodDef module_functions[] = {
    {"validate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(validate)),
     METH_VARARGS | METH_KEYWORDS, validate_doc},
    {nullptr, nullptr, 0, nullptr}};

// Sets GTFS_QUIET=1 unless the variable is present, through os.environ so that
// Python code sees the same environment.
bool set_quiet_default() {
  // getenv reads the process environment, so a variable set before import, even to an empty value,
  // is left alone.
  if (std::getenv(kQuietVariable) != nullptr) return true;
  // Writing through os.environ also updates the C environment via putenv, so later getenv calls in
  // the validator see the value.
  PyObject* os = PyImport_ImportModule("os");
  PyObject* environ = os ? PyObject_GetAttrString(os, "environ") : nullptr;
  PyObject* value = PyUnicode_FromString(kQuietDefault);
  // ok is false when importing os, reading environ, building the value or assigning it failed; an
  // error is then set for exec_module to read.
  const bool ok = environ && value && PyMapping_SetItemString(environ, kQuietVariable, value) == 0;
  Py_XDECREF(value);
  Py_XDECREF(environ);
  Py_XDECREF(os);
  return ok;
}

int exec_module(PyObject* module) {
  ModuleState* state = state_of(module);
  // The new class derives from BaseException; the state owns this reference, and the class is also
  // published on the module below.
  state->internal_error = PyErr_NewExceptionWithDoc(
      kInternalErrorName,
      "A fault inside the validator (a broken invariant, memory running out); the call "
      "returned no result.",
      PyExc_BaseException, nullptr);
  if (state->internal_error == nullptr) return -1;
  // PyModule_AddObjectRef does not steal the reference, so the state keeps its own for
  // raise_internal_error.
  if (PyModule_AddObjectRef(module, kInternalErrorAttr, state->internal_error) < 0) return -1;

  if (!set_quiet_default()) {
    // The exception from set_quiet_default is taken off so that its text can be carried into an
    // InternalError.
    PyObject* exception = take_raised_exception();
    PyObject* cause = exception ? PyObject_Str(exception) : nullptr;
    // Clears any error that PyObject_Str may have raised.
    PyErr_Clear();
    // %S inserts the cause's text, or None when it could not be obtained; the import then fails
    // with this InternalError.
    PyErr_Format(state->internal_error, "failed to set the environment variable %s=%s: %S",
                 kQuietVariable, kQuietDefault, cause ? cause : Py_None);
    Py_XDECREF(cause);
    Py_XDECREF(exception);
    return -1;
  }
  // Functions are added last, so a module whose environment setup failed never exposes validate().
  if (PyModule_AddFunctions(module, module_functions) < 0) return -1;
  return PyModule_AddStringConstant(module, "__version__", kVersion);
}

// Reports the InternalError reference to the cyclic garbage collector.
int traverse_module(PyObject* module, visitproc visit, void* arg) {
  ModuleState* state = state_of(module);
  if (state != nullptr) Py_VISIT(state->internal_error);
  return 0;
}

// Py_CLEAR nulls the pointer before dropping the reference, so a second call through free_module
// does nothing.
int clear_module(PyObject* module) {
  ModuleState* state = state_of(module);
  if (state != nullptr) Py_CLEAR(state->internal_error);
  return 0;
}

void free_module(void* module) { clear_module(static_cast<PyObject*>(module)); }

// Multi-phase initialization: exec_module runs on each new module object, and the zero entry ends
// the slot list.
PyModuleDef_Slot module_slots[] = {{Py_mod_exec, reinterpret_cast<void*>(exec_module)},
                                   {0, nullptr}};

// m_methods is null because validate() is added in exec_module; the state size, traverse, clear
// and free entries manage ModuleState.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, kModuleName,     module_doc,   sizeof(ModuleState), nullptr,
    module_slots,          traverse_module, clear_module, free_module,
};

}  // namespace
}  // namespace tramwise

// Returns the definition rather than a module; Python then creates the module and runs its exec
// slot.
PyMODINIT_FUNC PyInit_tramwise(void) { return PyModuleDef_Init(&tramwise::module_def); }
