package org.ostrevo.vlauth

import java.io.File
import java.nio.file.Files
import java.nio.file.Path
import org.jetbrains.kotlin.cli.common.ExitCode
import org.jetbrains.kotlin.cli.common.arguments.K2JVMCompilerArguments
import org.jetbrains.kotlin.cli.common.messages.CompilerMessageSeverity
import org.jetbrains.kotlin.cli.common.messages.CompilerMessageSourceLocation
import org.jetbrains.kotlin.cli.common.messages.MessageCollector
import org.jetbrains.kotlin.cli.jvm.K2JVMCompiler
import org.jetbrains.kotlin.config.Services
import org.jspecify.annotations.NullMarked
import org.junit.jupiter.api.Assertions.assertEquals
import org.junit.jupiter.api.Assertions.assertTrue
import org.junit.jupiter.api.Test
import org.junit.jupiter.api.io.TempDir

/**
 * Compiles src/test/misuse/Misuses.kt as a host's build would: against the binding's classes,
 * JSpecify and the standard library, with no compiler flag a host would not pass. Kotlin must
 * refuse each line marked `// error: NAME` with that diagnostic and nothing else; the same file
 * without those lines must compile.
 */
class MisuseTest {
  private companion object {
    val MARK = Regex("""//\s*error:\s*(\w+)\s*$""")
    val DIAGNOSTIC = Regex("""^\[(\w+)]""")

    val misuses: Path =
        Path.of(requireNotNull(System.getProperty("vlauth.misuses")) { "vlauth.misuses" }, "Misuses.kt")

    fun jarOf(type: Class<*>): String =
        File(type.protectionDomain.codeSource.location.toURI()).path

    val classpath: String =
        listOf(
                requireNotNull(System.getProperty("vlauth.classes")) { "vlauth.classes" },
                jarOf(NullMarked::class.java),
                jarOf(Unit::class.java))
            .joinToString(File.pathSeparator)

    /** The marked lines of [lines]: line number to the diagnostic it must get. */
    fun marked(lines: List<String>): Map<Int, List<String>> =
        lines
            .withIndex()
            .mapNotNull { (i, line) -> MARK.find(line)?.let { i + 1 to listOf(it.groupValues[1]) } }
            .toMap()

    /**
     * Compiles [source] into [out]: the exit code, and the errors by line (the names of their
     * diagnostics; line 0 for an error that has no place in the file).
     */
    fun compile(source: Path, out: Path): Pair<ExitCode, Map<Int, List<String>>> {
      val errors = sortedMapOf<Int, MutableList<String>>()
      val collector =
          object : MessageCollector {
            override fun clear() = errors.clear()

            override fun hasErrors() = errors.isNotEmpty()

            override fun report(
                severity: CompilerMessageSeverity,
                message: String,
                location: CompilerMessageSourceLocation?,
            ) {
              if (!severity.isError) return
              val name = DIAGNOSTIC.find(message)?.groupValues?.get(1) ?: message
              errors.getOrPut(location?.line ?: 0) { mutableListOf() } += name
            }
          }
      val arguments =
          K2JVMCompilerArguments().apply {
            freeArgs = listOf(source.toString())
            classpath = MisuseTest.classpath
            destination = out.toString()
            noStdlib = true
            noReflect = true
            renderInternalDiagnosticNames = true
          }
      val exit = K2JVMCompiler().exec(collector, Services.EMPTY, arguments)
      return exit to errors
    }
  }

  @Test
  fun `each marked misuse is refused with its diagnostic, and no other line`(@TempDir out: Path) {
    val expected = marked(Files.readAllLines(misuses))
    assertTrue(expected.isNotEmpty(), "no line of $misuses is marked")

    assertEquals(ExitCode.COMPILATION_ERROR to expected, compile(misuses, out))
  }

  @Test
  fun `the same file without its misuses compiles`(@TempDir dir: Path) {
    val correct = dir.resolve("Misuses.kt")
    Files.write(correct, Files.readAllLines(misuses).map { if (MARK in it) "" else it })

    assertEquals(ExitCode.OK to emptyMap<Int, List<String>>(), compile(correct, dir.resolve("out")))
  }
}
