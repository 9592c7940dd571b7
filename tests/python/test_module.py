import tramwise


def test_module_imports():
    assert tramwise.__name__ == "tramwise"
