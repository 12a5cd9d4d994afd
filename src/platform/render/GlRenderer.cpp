/*
 * Draws the scene and the UI with OpenGL from one system that runs in the render phase.
 * RenderFrame clears the window, has RenderScene fill a RenderQueue, copies its instances into one
 * shared buffer and issues an instanced draw per batch. UiSystem then fills a UiBatchList, whose
 * atlas pages, vertices and quad indices are brought up to date before the canvases are drawn.
 * Impl owns the GL objects and keeps the queue, the UI batches and the counters between frames.
 * Init has to succeed before a frame draws, and SyncAtlas and UploadUi must run before DrawUi,
 * which reads what they wrote.
 */
#include "platform/render/GlRenderer.hpp"

#include "platform/app/Application.hpp"
#include "platform/app/SdlHooks.hpp"
#include "platform/log/Log.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/RenderScene.hpp"
#include "platform/ui/UiSystem.hpp"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <string>

namespace ih {

// The renderer exists only with a GL context (a window).
IH_BEFORE_SCENE_LOAD(60, [] {
    // The result is dropped: the call is made for its effect of creating the service, whose
    // constructor compiles shaders and so needs the context.
    if (sdl::Window()) Engine::Current().GetService<GlRenderer>();
})

namespace {

// Shader bodies stay in the GLSL ES 3.00 subset; only the version line differs.
constexpr const char* VERSION = "#version 330 core\n";

// Shared by the mesh and shadow programs. The model matrix arrives as four per-instance columns,
// and these locations must match the ones set in UploadMesh and DrawWorld. Normals use the inverse
// transpose so that uneven scale keeps them perpendicular: with scale (2, 1, 1) the x part of a
// normal is halved, not doubled. The result is not unit length, so the fragment shader normalizes
// it.
constexpr const char* MESH_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iParams;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec4 vColor;
out float vEmission;
out vec3 vLocal;
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vNormal = transpose(inverse(mat3(model))) * aNormal;
    vColor = iColor;
    vEmission = iParams.x;
    vLocal = aPosition;
    gl_Position = uViewProjection * model * vec4(aPosition, 1.0);
}
)";

// Back faces get a flipped normal, which lights double-sided shapes correctly from behind. The
// ambient factor runs from 0.6 for a normal pointing down, through 0.8 sideways, to 1.0 pointing
// up. Emission blends from the lit colour at 0 to the plain instance colour at 1; alpha is left
// alone.
constexpr const char* MESH_FS = R"(
precision highp float;
in vec3 vNormal;
in vec4 vColor;
in float vEmission;
in vec3 vLocal;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float diffuse = max(dot(n, -uLightDirection), 0.0);
    // A touch of sky from above keeps the unlit sides readable.
    vec3 ambient = uAmbient * (0.8 + 0.2 * n.y);
    vec3 lit = vColor.rgb * (ambient + uLightColor * diffuse);
    fragColor = vec4(mix(lit, vColor.rgb, clamp(vEmission, 0.0, 1.0)), vColor.a);
}
)";

// Relies on the disc mesh having radius 0.5, so r is 0 at the centre and 1 at the rim. Opacity is
// full up to r = 0.25, half at r = 0.625 and zero at the rim, which hides the polygon edge.
constexpr const char* SHADOW_FS = R"(
precision highp float;
in vec3 vNormal;
in vec4 vColor;
in float vEmission;
in vec3 vLocal;
out vec4 fragColor;
void main() {
    float r = length(vLocal.xz) * 2.0;
    fragColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.25, 1.0, r)));
}
)";

// The inputs follow the UiVertex layout that Init describes to GL. One matrix serves both spaces:
// DrawUi passes the camera's view-projection for world canvases and a pixel projection for the
// screen.
constexpr const char* UI_VS = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

// The vertex colour tints the atlas texel, alpha included, so a white opaque texel shows the
// vertex colour unchanged.
constexpr const char* UI_FS = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// Returns 0 on failure and writes the driver's log to `error`, which is left untouched on success.
// The version line goes in as a separate first string because GLSL wants #version ahead of other
// code.
GLuint Compile(GLenum kind, const char* body, std::string& error) {
    const GLuint s = glCreateShader(kind);
    const char* parts[2] = {VERSION, body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program from two shader bodies, or returns 0 with `error` set and nothing left
// allocated.
GLuint Link(const char* vs, const char* fs, std::string& error) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are merely flagged here; GL frees them together with the program, so
    // nothing else has to track them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// GL handles of one shape. A handle of 0 means it was not created, which ~Impl checks.
struct MeshGpu {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    bool doubleSided = false;
};

}  // namespace

// Lives as long as the renderer. The GL context must still be current when it is destroyed,
// because the destructor deletes GL objects.
struct GlRenderer::Impl {
    bool ready = false;
    GLuint meshProgram = 0, shadowProgram = 0, uiProgram = 0;
    // Uniform locations, looked up once after linking.
    GLint meshViewProjection = -1, shadowViewProjection = -1;
    // A location stays -1 if the linker dropped the uniform, and GL ignores writes to -1.
    GLint meshLightDirection = -1, meshLightColor = -1, meshAmbient = -1;
    GLint uiMatrix = -1, uiTexture = -1;
    std::array<MeshGpu, size_t(MeshShape::COUNT)> meshes{};
    GLuint instanceVbo = 0;
    // Counted in bytes, whereas the UI capacities below count vertices and quads. They start at 0,
    // so the first non-empty upload allocates.
    size_t instanceCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0, uiEbo = 0;
    size_t uiVertexCapacity = 0, uiQuadIndexCapacity = 0;
    // The two vectors run in parallel, indexed by atlas page: the texture, and the page version it
    // was last brought up to.
    std::vector<GLuint> pageTextures;
    std::vector<uint32_t> pageVersions;

    RenderQueue queue;
    UiBatchList ui;
    RenderStats stats;

    // Each link is tried only if the one before it worked, so a non-zero uiProgram proves that the
    // three programs exist and `error` holds the first failure. On an early return the remaining
    // handles are still 0, which the destructor accepts.
    bool Init() {
        std::string error;
        meshProgram = Link(MESH_VS, MESH_FS, error);
        if (meshProgram) shadowProgram = Link(MESH_VS, SHADOW_FS, error);
        if (shadowProgram) uiProgram = Link(UI_VS, UI_FS, error);
        if (!uiProgram) {
            Log::Error("The renderer's shaders did not build: " + error);
            return false;
        }
        meshViewProjection = glGetUniformLocation(meshProgram, "uViewProjection");
        shadowViewProjection = glGetUniformLocation(shadowProgram, "uViewProjection");
        meshLightDirection = glGetUniformLocation(meshProgram, "uLightDirection");
        meshLightColor = glGetUniformLocation(meshProgram, "uLightColor");
        meshAmbient = glGetUniformLocation(meshProgram, "uAmbient");
        uiMatrix = glGetUniformLocation(uiProgram, "uMatrix");
        uiTexture = glGetUniformLocation(uiProgram, "uTexture");
        glGenBuffers(1, &instanceVbo);
        for (size_t i = 0; i < meshes.size(); ++i)
            UploadMesh(meshes[i], GetMeshData(MeshShape(i)));
        glGenVertexArrays(1, &uiVao);
        glGenBuffers(1, &uiVbo);
        glGenBuffers(1, &uiEbo);
        // The vertex array records the attribute layout and the index buffer binding, so drawing
        // later needs just this one bind. glVertexAttribPointer captures the buffer bound at that
        // moment, hence uiVbo is bound first.
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              (void*)offsetof(UiVertex, position));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              (void*)offsetof(UiVertex, uv));
        glEnableVertexAttribArray(2);
        // Four bytes per colour, normalized so that 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                              (void*)offsetof(UiVertex, color));
        // Must come while uiVao is bound, since the index buffer binding is part of the vertex
        // array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiEbo);
        glBindVertexArray(0);
        return true;
    }

    // Interleaves positions and normals into six floats per vertex, so the stride is 24 bytes and
    // the normal starts at byte 12. `data` needs one normal for each position.
    void UploadMesh(MeshGpu& gpu, const MeshData& data) {
        std::vector<float> interleaved;
        interleaved.reserve(data.positions.size() * 6);
        for (size_t i = 0; i < data.positions.size(); ++i) {
            const Vec3& p = data.positions[i];
            const Vec3& n = data.normals[i];
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)),
                     interleaved.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), (void*)0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              (void*)(3 * sizeof(float)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        // Locations 2 to 7 carry instance data and advance once per instance. Their pointers are
        // left unset here because they depend on the batch; DrawWorld sets them before each draw.
        for (GLuint loc = 2; loc <= 7; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
        glBindVertexArray(0);
        gpu.indexCount = GLsizei(data.indices.size());
        gpu.doubleSided = data.doubleSided;
    }

    // Also runs after a failed Init, when some handles are still 0.
    ~Impl() {
        for (MeshGpu& m : meshes) {
            if (m.vao) glDeleteVertexArrays(1, &m.vao);
            if (m.vbo) glDeleteBuffers(1, &m.vbo);
            if (m.ebo) glDeleteBuffers(1, &m.ebo);
        }
        if (instanceVbo) glDeleteBuffers(1, &instanceVbo);
        if (uiVao) glDeleteVertexArrays(1, &uiVao);
        if (uiVbo) glDeleteBuffers(1, &uiVbo);
        if (uiEbo) glDeleteBuffers(1, &uiEbo);
        if (!pageTextures.empty())
            glDeleteTextures(GLsizei(pageTextures.size()), pageTextures.data());
        for (GLuint p : {meshProgram, shadowProgram, uiProgram})
            if (p) glDeleteProgram(p);
    }

    // --- world -------------------------------------------------------------------------

    void DrawWorld() {
        if (queue.instances.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const size_t bytes = queue.instances.size() * sizeof(InstanceData);
        // Grows to twice the need, so a slowly growing scene does not reallocate each frame: a
        // need of 1000 bytes allocates 2000, and the next growth comes above 2000.
        if (bytes > instanceCapacity) {
            instanceCapacity = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), queue.instances.data());

        const Mat4 viewProjection = queue.projection * queue.view;
        // Uniforms belong to a program, so both get the matrix up front and the loop can switch
        // between them freely.
        glUseProgram(shadowProgram);
        glUniformMatrix4fv(shadowViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUseProgram(meshProgram);
        glUniformMatrix4fv(meshViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        const Vec3& light = queue.lightDirection;
        glUniform3f(meshLightDirection, light.x, light.y, light.z);
        glUniform3f(meshLightColor, queue.lightColor.r, queue.lightColor.g, queue.lightColor.b);
        glUniform3f(meshAmbient, queue.ambientColor.r, queue.ambientColor.g, queue.ambientColor.b);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // The view flips z (world +z forward, GL −z forward), so outside faces wind clockwise.
        glFrontFace(GL_CW);
        for (const DrawBatch& b : queue.batches) {
            const MeshGpu& m = meshes[size_t(b.mesh)];
            // Each case sets the full blend, depth-write and offset state, so a batch does not
            // depend on the pass drawn before it.
            switch (b.pass) {
                case RenderPass::Opaque:
                    glUseProgram(meshProgram);
                    glDisable(GL_BLEND);
                    glDepthMask(GL_TRUE);
                    glDisable(GL_POLYGON_OFFSET_FILL);
                    break;
                case RenderPass::Shadow:
                    glUseProgram(shadowProgram);
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    // Shadows and transparent meshes are hidden by nearer opaque ones but write no
                    // depth, so they do not cut holes in what is blended after them.
                    glDepthMask(GL_FALSE);
                    glEnable(GL_POLYGON_OFFSET_FILL);
                    // Pulls the discs slightly towards the viewer in depth, so they do not flicker
                    // against the ground they lie on.
                    glPolygonOffset(-1.0f, -1.0f);
                    break;
                case RenderPass::Transparent:
                    glUseProgram(meshProgram);
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    glDepthMask(GL_FALSE);
                    glDisable(GL_POLYGON_OFFSET_FILL);
                    break;
            }
            if (m.doubleSided || b.pass == RenderPass::Shadow) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
            }
            glBindVertexArray(m.vao);
            // GL 3.3 has no base-instance draw, so the attribute pointers are moved instead: with
            // firstInstance = 5, instance 0 of the draw reads element 5 of the buffer. This needs
            // instanceVbo to remain the bound array buffer; binding a vertex array does not change
            // that. The loop sets the matrix columns, so i = 2 feeds location 4 from 32 bytes into
            // `model`.
            const size_t base = size_t(b.firstInstance) * sizeof(InstanceData);
            for (GLuint i = 0; i < 4; ++i)
                glVertexAttribPointer(
                    2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                    (void*)(base + offsetof(InstanceData, model) + i * sizeof(Vec4)));
            glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  (void*)(base + offsetof(InstanceData, color)));
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  (void*)(base + offsetof(InstanceData, params)));
            glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                    GLsizei(b.instanceCount));
            ++stats.drawCalls;
            stats.instances += b.instanceCount;
        }
        glBindVertexArray(0);
        // glClear obeys the depth mask, so leaving it off would keep old depth values in the next
        // frame.
        glDepthMask(GL_TRUE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glFrontFace(GL_CCW);
    }

    // --- UI ----------------------------------------------------------------------------

    void SyncAtlas(UiAtlas& atlas) {
        while (pageTextures.size() < atlas.PageCount()) {
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            const auto& p = atlas.GetPage(pageTextures.size());
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            pageTextures.push_back(tex);
            // A marker meant to differ from the page's own version, so the loop below visits a new
            // page in the same call.
            pageVersions.push_back(~0u);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        for (size_t i = 0; i < atlas.PageCount(); ++i) {
            const auto& p = atlas.GetPage(i);
            if (pageVersions[i] == p.version) continue;
            int y0 = 0, y1 = 0;
            atlas.TakeDirtyRows(i, y0, y1);
            // Rows y0 up to but not including y1 are sent. With width 256, y0 = 10 and y1 = 14,
            // four rows are copied starting at byte 10 * 256 * 4 = 10240.
            if (y1 > y0) {
                glBindTexture(GL_TEXTURE_2D, pageTextures[i]);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, p.width, y1 - y0, GL_RGBA,
                                GL_UNSIGNED_BYTE, p.rgba.data() + size_t(y0) * size_t(p.width) * 4);
            }
            pageVersions[i] = p.version;
        }
    }

    // Streams the vertices on every call but rebuilds the indices only when the quad count
    // outgrows them, because the index pattern is the same whatever the quads show.
    void UploadUi() {
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        if (ui.vertices.size() > uiVertexCapacity) {
            uiVertexCapacity = ui.vertices.size() * 2;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVertexCapacity * sizeof(UiVertex)), nullptr,
                         GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(ui.vertices.size() * sizeof(UiVertex)),
                        ui.vertices.data());
        const size_t quads = ui.QuadCount();
        if (quads > uiQuadIndexCapacity) {
            uiQuadIndexCapacity = quads * 2;
            std::vector<uint32_t> indices;
            indices.reserve(uiQuadIndexCapacity * 6);
            for (uint32_t q = 0; q < uiQuadIndexCapacity; ++q) {
                // Quad q owns vertices 4q to 4q + 3, listed around its edge. For q = 2 the indices
                // are 8, 9, 10 and 8, 10, 11: two triangles sharing a diagonal.
                const uint32_t v = q * 4;
                indices.insert(indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
            }
            glBindVertexArray(uiVao);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiEbo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)),
                         indices.data(), GL_STATIC_DRAW);
            glBindVertexArray(0);
        }
    }

    // Draws the commands of one space in list order, so later ones blend over earlier ones. It
    // returns before touching GL state if the space has no commands.
    void DrawUi(UiSpace space, const Mat4& matrix) {
        bool any = false;
        for (const UiDrawCommand& c : ui.commands)
            any = any || c.space == space;
        if (!any) return;
        glUseProgram(uiProgram);
        glUniformMatrix4fv(uiMatrix, 1, GL_FALSE, glm::value_ptr(matrix));
        glUniform1i(uiTexture, 0);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        // World canvases can be hidden by meshes, through the depth DrawWorld left; screen UI
        // ignores depth and covers whatever is there.
        if (space == UiSpace::World) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glBindVertexArray(uiVao);
        for (const UiDrawCommand& c : ui.commands) {
            if (c.space != space || c.page >= pageTextures.size()) continue;
            glBindTexture(GL_TEXTURE_2D, pageTextures[c.page]);
            // The last argument is a byte offset into the index buffer: firstQuad = 3 skips 3 * 6
            // * 4 = 72 bytes.
            glDrawElements(GL_TRIANGLES, GLsizei(c.quadCount * 6), GL_UNSIGNED_INT,
                           (void*)(size_t(c.firstQuad) * 6 * sizeof(uint32_t)));
            ++stats.drawCalls;
        }
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }
};

// The system is registered even if Init fails; RenderFrame then returns early. `_system` is
// declared after `_impl`, so it is destroyed first, before the state its callback uses.
GlRenderer::GlRenderer() : _impl(std::make_unique<Impl>()) {
    _impl->ready = _impl->Init();
    _system = Engine::Current().AddSystem(FramePhase::Render, 0, [this](float) { RenderFrame(); });
}

// Defined here because unique_ptr needs the complete Impl type to delete it.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::Ready() const {
    return _impl->ready;
}

const RenderStats& GlRenderer::LastFrame() const {
    return _impl->stats;
}

void GlRenderer::RenderFrame() {
    Impl& r = *_impl;
    // Reset before the early return, so a skipped frame reports zeros, not the previous counts.
    r.stats = {};
    int w = 0, h = 0;
    sdl::DrawableSize(w, h);
    // A zero height would also break the aspect division below.
    if (!r.ready || w <= 0 || h <= 0) return;
    glViewport(0, 0, w, h);
    const float aspect = float(w) / float(h);

    RenderScene& scene = Engine::Current().GetService<RenderScene>();
    scene.BuildQueue(scene.RenderingCamera(), aspect, r.queue);
    // Without a camera the queue holds no instances, so the frame is this background plus the
    // screen UI.
    const Color clear = r.queue.hasCamera ? r.queue.clearColor : Color::Hex(0x1E1A24);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    r.DrawWorld();

    UiSystem& ui = UiSystem::Get();
    ui.BuildBatches(r.ui);
    r.stats.uiQuads = r.ui.QuadCount();
    if (r.ui.vertices.empty()) return;
    r.SyncAtlas(ui.Resources().atlas);
    r.UploadUi();
    // Skipped without a camera, because Clear leaves the matrices of an earlier frame in the
    // queue.
    if (r.queue.hasCamera) r.DrawUi(UiSpace::World, r.queue.projection * r.queue.view);
    // One unit is one pixel with the origin at the bottom left: in an 800 × 600 window (400, 300)
    // is the centre.
    r.DrawUi(UiSpace::Screen, glm::ortho(0.0f, float(w), 0.0f, float(h), -1.0f, 1.0f));
}

}  // namespace ih
