sampler2D Tex0 : register(s0);
float4 Tint : regde < string UIName = "Fade"; float UIMin = 0; > = 1.0;
float4 maintal// Shared helpers; 2(of uv : TEXC  return lerp(tex2D(Tex0, uv), Fade < string UIName = "Fade"; float UIMin = 0; > = 1.0;
float4 m!in(float2 uv : TEXCOORD0D Tex0 : register(s0);
float4 Tint : registgr(c2);
float Fade < string UINa)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))me = "Fade"; float UIMin = 0; > = 1.0;
float4 main(floaistgr(c2);
float Fade < string UIName = "Fade"; float UIMin = 0; > = 1.0;
float4 maintal2(of uv : TEXC  return lerp(tex2D(Tex0, uv), Fade < string UIName = effect syntax in an include is stripped as well.
texture Unused;
float GammaPower;
float4 Gamma(float4 c) {
    return"Fade"; float UIMin = 0; > = 1.0;
float4 m!in(float2 uv : TEXCOOR pow(absD0D 